#include "support/sfx_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testing_support {

SfxDir::SfxDir(const std::string& name) : dir(make_temp_dir()), sfx(dir + "/" + name) {}

SfxDir::~SfxDir() { std::system(("rm -rf '" + dir + "'").c_str()); }

void SfxDir::make(const std::vector<arcwrite::MemberSpec>& members, const std::string& comment) const {
    write_executable(sfx, arcwrite::combined_file(stub_bytes(), members, comment));
}

void SfxDir::make_raw(const arcwrite::Bytes& after_stub) const {
    arcwrite::Bytes all = stub_bytes();
    all.insert(all.end(), after_stub.begin(), after_stub.end());
    write_executable(sfx, all);
}

ProcessResult SfxDir::run(const std::vector<std::string>& args, ProcessOptions options) const {
    if (options.cwd.empty()) options.cwd = dir;
    return run_stub(sfx, args, options);
}

std::string SfxDir::file(const std::string& name) const {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool SfxDir::exists(const std::string& name) const { return access((dir + "/" + name).c_str(), F_OK) == 0; }

std::string SfxDir::title(const char* verb) const { return "\r\n" + std::string(verb) + sfx + "\r\n"; }

Pty::Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave_name = ptsname(master);
}

Pty::~Pty() {
    if (master >= 0) close(master);
}

termios Pty::mode() const {
    termios t{};
    int fd = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    tcgetattr(fd, &t);
    close(fd);
    return t;
}

}  // namespace testing_support
