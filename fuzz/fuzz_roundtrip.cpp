// Fuzz target: whatever our archive writer encodes, the stub decodes back.
//
// Byte 0 picks the method (of those morva-make writes), a password and
// test or extract mode; byte 1 stretches the content, which is the rest: 0
// takes it as it is, n repeats it to n/64 of an output block past its own
// length (up to four blocks), so that contents cross output flushes, and
// with them input refills, whatever the sizes of the build
// (platform/sizes.h). The member is written by the archive writer and
// followed by a small stored member, and the whole program runs over the
// archive: it must end with code 0, leave the content byte for byte, and
// find the member after it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "arcwrite/arc_writer.h"
#include "base/methods.h"
#include "decode/output_stage.h"
#include "fuzz_check.h"
#include "support/fake_dos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t methods = morva::MAKER_METHODS.size();
    const uint8_t choice = data[0];
    const uint8_t method = morva::MAKER_METHODS[(choice & 0x7F) % methods];
    const std::string password = (choice & 0x80) ? "Pass word" : "";
    const bool test_only = (choice / methods) & 1;
    const arcwrite::Bytes given(data + 2, data + size);
    const size_t stretched = given.size() + data[1] * static_cast<size_t>(morva::OUTPUT_CAPACITY) / 64;
    arcwrite::Bytes content;
    content.reserve(stretched);
    while (!given.empty() && content.size() < stretched) {
        const size_t n = std::min(given.size(), stretched - content.size());
        content.insert(content.end(), given.begin(), given.begin() + static_cast<std::ptrdiff_t>(n));
    }
    const arcwrite::Bytes tail = {'t', 'a', 'i', 'l'};

    testing_support::FakeDos fake;
    fake.files["SELF.EXE"] = arcwrite::archive_bytes(
        {arcwrite::make_member("DATA.BIN", content, method, password),
         arcwrite::make_member("TAIL.TXT", tail, morva::METHOD_STORED, password)});
    std::string switch_arg = test_only ? "-T" : "-X";
    if (!password.empty()) switch_arg += "G" + password;
    const int code = testing_support::run_stub(fake, {"SELF.EXE", switch_arg});

    FUZZ_CHECK(code == 0);
    if (test_only) {
        FUZZ_CHECK(fake.console.find("Testing: DATA.BIN      Ok\r\nTesting: TAIL.TXT      Ok\r\n") !=
                   std::string::npos);
    } else {
        FUZZ_CHECK(fake.files["DATA.BIN"] == content);
        FUZZ_CHECK(fake.files["TAIL.TXT"] == tail);
    }
    return 0;
}
