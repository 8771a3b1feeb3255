// Fuzz target: the whole program over arbitrary archive bytes.
//
// Each input is three choice bytes (switch and password, keys, faults; see
// fuzz_check.h) and the archive, which the platform test double holds as the
// program's own file from offset 0. The run goes through start-up, the
// header walk, member processing, the dispatch and every decoder, in every
// mode. Beyond "no crash, no hang, no sanitizer report" it checks what a
// user of a self-extracting file relies on: a known exit code, no file
// written outside the output directory or in a mode that writes none, the
// read-only file and the program itself untouched, no output file left open,
// and no control byte from the archive reaching the terminal in the modes
// that print only messages.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "support/fake_dos.h"

using testing_support::Bytes;
using testing_support::FakeDos;

namespace {

bool is_plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// A path of plain names, as an archive's path map may give one.
bool is_plain_path(const std::string& path) {
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        if (!is_plain_name(path.substr(start, slash - start))) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Where a run may leave files: the output directory or the current one,
// under a plain name, or a path of them from a path map.
bool may_be_written(const std::string& path) {
    const std::string dir = std::string(fuzz::OUTPUT_DIR) + "/";
    if (path.compare(0, dir.size(), dir) == 0) return is_plain_path(path.substr(dir.size()));
    return is_plain_path(path);
}

bool shows_only_messages(const std::string& switch_arg) {
    return switch_arg.compare(0, 2, "-C") != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < fuzz::RUN_PREFIX) return 0;
    const uint8_t options = data[0];
    const uint8_t faults = data[2];

    FakeDos fake;
    fake.files[fuzz::SELF].assign(data + fuzz::RUN_PREFIX, data + size);
    const Bytes existing(fuzz::EXISTING_CONTENT, fuzz::EXISTING_CONTENT + std::strlen(fuzz::EXISTING_CONTENT));
    fake.files[fuzz::EXISTING] = existing;
    fake.files[std::string(fuzz::OUTPUT_DIR) + "/" + fuzz::EXISTING] = existing;
    fake.files[fuzz::READ_ONLY] = existing;
    fake.read_only.insert(fuzz::READ_ONLY);
    if (!(faults & fuzz::FAULT_NO_DIRECTORY)) fake.directories.insert(fuzz::OUTPUT_DIR);
    if (faults & fuzz::FAULT_DISK_FULL) fake.disk_space = 20000;
    if (faults & fuzz::FAULT_PRINTER_SHORT) fake.printer_accepts = 1;
    fake.keys = fuzz::run_keys(data[1]);
    const auto before = fake.files;

    const std::vector<std::string> args = fuzz::run_arguments(options);
    const std::string& switch_arg = args[args.size() > 1 && args[1] == "-Q" ? 2 : 1];
    const int code = testing_support::run_stub(fake, args);

    FUZZ_CHECK(code == 0 || code == 1 || code == 5 || code == 7);
    FUZZ_CHECK(fake.files[fuzz::SELF] == before.at(fuzz::SELF));
    FUZZ_CHECK(fake.files[fuzz::READ_ONLY] == existing);
    const bool writes_files = switch_arg.compare(0, 2, "-X") == 0 || switch_arg.compare(0, 2, "-N") == 0;
    for (const auto& [path, content] : fake.files) {
        auto was = before.find(path);
        const bool changed = was == before.end() || was->second != content;
        if (!changed) continue;
        FUZZ_CHECK(writes_files);
        FUZZ_CHECK(may_be_written(path));
        FUZZ_CHECK(!fake.is_open(path));
    }
    // A file may only disappear where it was to be replaced (a partial
    // output removed after a full disk or an abandoned member).
    for (const auto& [path, content] : before)
        if (!fake.files.count(path)) FUZZ_CHECK(writes_files && may_be_written(path));
    // The listing header lines up its columns with tabs.
    if (shows_only_messages(switch_arg)) {
        for (unsigned char c : fake.console) FUZZ_CHECK((c >= 0x20 && c != 0x7F) || c == '\r' || c == '\n' || c == '\t');
    }
    return 0;
}
