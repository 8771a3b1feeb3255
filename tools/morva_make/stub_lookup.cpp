#include "morva_make/stub_lookup.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "morva_make/output_file.h"

#ifndef MORVA_STUB_RELATIVE_DIR
#error "MORVA_STUB_RELATIVE_DIR: the installed stubs' directory relative to morva-make's"
#endif

namespace morva_make {

StubTarget host_target() {
#ifdef _WIN32
    return StubTarget::windows;
#else
    return StubTarget::posix;
#endif
}

bool parse_target(const std::string& word, StubTarget& target) {
    if (word == "posix") {
        target = StubTarget::posix;
    } else if (word == "windows") {
        target = StubTarget::windows;
    } else if (word == "dos") {
        target = StubTarget::dos;
    } else {
        return false;
    }
    return true;
}

namespace {

const char* stub_file_name(StubTarget target) {
    switch (target) {
    case StubTarget::windows: return "morva-stub.exe";
    case StubTarget::dos: return "morva-stub-dos.exe";
    case StubTarget::posix: break;
    }
    return "morva-stub";
}

std::vector<std::string> stub_candidates(const std::string& program_dir, StubTarget target) {
    const std::filesystem::path dir(program_dir);
    const char* name = stub_file_name(target);
    // The program's own path has no links left in it (the system resolves
    // them), so ".." can be taken lexically.
    return {(dir / name).string(), (dir / MORVA_STUB_RELATIVE_DIR / name).lexically_normal().string()};
}

}  // namespace

std::string find_stub(StubTarget target) {
    // The program's real file, not argv[0]: a morva-make reached through a
    // link or found on PATH still finds the stubs of its own tree.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        throw IoError("cannot tell where morva-make is (/proc/self/exe: " + error.message() +
                      "), so not where its stub is; give --stub PATH");
    const std::vector<std::string> places = stub_candidates(self.parent_path().string(), target);
    std::string looked;
    for (const std::string& place : places) {
        struct stat status;
        if (stat(place.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) return place;
        looked += (looked.empty() ? "" : " and ") + place;
    }
    throw IoError(std::string("no ") + stub_file_name(target) + " found (looked for " + looked +
                  "); build it, or give --stub PATH");
}

}  // namespace morva_make
