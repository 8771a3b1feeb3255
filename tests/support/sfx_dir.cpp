/*
 * SfxDir owns a fresh temporary directory and a path in it for a self-extracting file. make and
 * make_raw write the stub's bytes plus archive data there as an executable; run starts it through
 * run_stub with the directory as the default working directory; file and exists read results back,
 * matching names in any case under DOSBox. The destructor makes subdirectories accessible again
 * and removes the whole tree. Pty opens a pseudo-terminal pair and reads back the terminal mode of
 * its slave side.
 */
#include "support/sfx_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "support/bytes.h"

namespace testing_support {

SfxDir::SfxDir(const std::string& name) : dir(make_temp_dir()), sfx(dir + "/" + name) {
    // The name may hold slashes; its folders are created here so make can write the file.
    std::filesystem::create_directories(std::filesystem::path(sfx).parent_path());
}

SfxDir::~SfxDir() {
    namespace fs = std::filesystem;
    std::error_code error;
    // A test may leave directories without write permission.
    for (auto it = fs::recursive_directory_iterator(dir, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(dir, error);
}

void SfxDir::make(const std::vector<arcwrite::ArchiveMember>& members, const std::string& comment) const {
    write_executable(sfx, arcwrite::combined_file(stub_bytes(), members, comment));
}

void SfxDir::make_raw(const arcwrite::Bytes& after_stub) const {
    arcwrite::Bytes all = stub_bytes();
    all.insert(all.end(), after_stub.begin(), after_stub.end());
    write_executable(sfx, all);
}

// options is taken by value so the working directory can default to the scratch directory without
// changing the caller's options.
ProcessResult SfxDir::run(const std::vector<std::string>& args, ProcessOptions options) const {
    if (options.cwd.empty()) options.cwd = dir;
    return run_stub(sfx, args, options);
}

namespace {

// A path below 'dir' as the host has it: in DOSBox, which makes every
// name upper case, each part is looked for in any case.
std::string on_host(const std::string& dir, const std::string& name) {
    namespace fs = std::filesystem;
    std::string path = dir + "/" + name;
    // The exact path is used when it exists or when not under DOSBox.
    if (!under_dosbox() || access(path.c_str(), F_OK) == 0) return path;
    auto same = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
               });
    };
    std::string found = dir;
    size_t start = 0;
    // Each part is matched in any case against the folder found so far; with several matches the
    // last listed wins, and with none the part is kept as given, so a missing file stays missing.
    // With "out/Readme.txt" and a folder holding OUT/README.TXT the result is dir/OUT/README.TXT.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        std::string next = found + "/" + part;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(found, error))
            if (same(entry.path().filename().string(), part)) next = entry.path().string();
        found = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return found;
}

}  // namespace

std::string SfxDir::file(const std::string& name) const { return read_file_text(on_host(dir, name)); }

bool SfxDir::exists(const std::string& name) const { return access(on_host(dir, name).c_str(), F_OK) == 0; }

// The verb and the file's shown path, framed by CR LF pairs.
std::string SfxDir::title(const char* verb) const { return "\r\n" + std::string(verb) + shown_path(sfx) + "\r\n"; }

Pty::Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // slave_name stays empty when opening, granting or unlocking fails.
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave_name = ptsname(master);
}

Pty::~Pty() {
    if (master >= 0) close(master);
}

termios Pty::mode() const {
    termios t{};
    // The slave is opened afresh on each call and without becoming the controlling terminal, so
    // the attributes read are its current ones.
    int fd = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    tcgetattr(fd, &t);
    close(fd);
    return t;
}

}  // namespace testing_support
