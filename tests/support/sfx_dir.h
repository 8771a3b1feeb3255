// A scratch directory with a self-extracting file made from the built stub,
// for tests that run it (or morva-make) as a process; and a pseudo-terminal
// for the tests of keys, Ctrl-C and device modes.
#pragma once

#include <termios.h>

#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "support/process.h"

namespace testing_support {

class SfxDir {
public:
    // 'name' may lead into a subdirectory, which is made too.
    explicit SfxDir(const std::string& name = "demo.sfx");
    // Removes the directory and everything below it, read-only parts too.
    ~SfxDir();
    SfxDir(const SfxDir&) = delete;
    SfxDir& operator=(const SfxDir&) = delete;

    const std::string dir;
    const std::string sfx;

    // The stub with these members, the end marker and the comment's trailer.
    void make(const std::vector<arcwrite::ArchiveMember>& members, const std::string& comment = "") const;
    // The stub with these bytes appended.
    void make_raw(const arcwrite::Bytes& after_stub) const;
    // Runs the file; in 'dir' unless the options name another directory.
    ProcessResult run(const std::vector<std::string>& args, ProcessOptions options = {}) const;

    // A path below 'dir'.
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // A file below 'dir': its contents ("" when missing) and whether it is there.
    std::string file(const std::string& name) const;
    bool exists(const std::string& name) const;
    // The walk's title line as the stub prints it for this file.
    std::string title(const char* verb = "Unarcing: ") const;
};

struct Pty {
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    // The terminal's current modes, read through the slave side.
    termios mode() const;

    int master = -1;
    std::string slave_name;  // empty when no pseudo-terminal could be had
};

}  // namespace testing_support
