// Fuzz target: morva-make -l and -t over an arbitrary file. The maker finds
// the archive in the file (at its start, after our stub or by the chain of
// headers after another's) and runs the stub's walk over it; here the walk
// runs in the platform test double.
//
// Byte 0 chooses: bit 0 tests instead of listing, bit 1 adds a password,
// bit 2 puts -Q first. The rest is the file. Beyond "no crash, no hang" the
// run must end with one of the walk's exit codes, leave the file as it was
// and write no file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "morva_make/archive_find.h"
#include "support/fake_dos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t choice = data[0];
    testing_support::FakeDos fake;
    fake.files[fuzz::SELF].assign(data + 1, data + size);
    const auto before = fake.files;

    // A file that holds no archive is not walked: the maker says so itself.
    const std::optional<uint32_t> start = morva_make::locate_archive_in(data + 1, size - 1);
    if (!start) return 0;
    std::vector<std::string> args{fuzz::SELF};
    if (choice & 4) args.push_back("-Q");
    args.push_back(std::string(choice & 1 ? "-T" : "-V") + (choice & 2 ? "Gsecret" : ""));
    const int code = testing_support::run_stub_from(fake, args, *start);

    FUZZ_CHECK(code == 0 || code == 1 || code == 5);
    FUZZ_CHECK(fake.files == before);
    return 0;
}
