// Replacing a file that is there: only with consent given when the file is
// made, and never at the cost of the old file. A member that fails (a full
// disk, a damaged tree, an archive cut short, a termination signal) leaves
// the old file's bytes and permission bits as they were and nothing of its
// own; a member that completes takes the old file's permission bits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "support/bytes.h"
#include "support/process.h"
#include "support/sfx_dir.h"

using arcwrite::ArchiveMember;
using arcwrite::Bytes;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::SfxDir;
using testing_support::text_bytes;

namespace {

ArchiveMember stored(const std::string& name, const std::string& content) {
    return arcwrite::make_member(name, text_bytes(content), morva::METHOD_STORED);
}

// Text over many output blocks, quick to pack and to decode.
Bytes runs_of(size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; i++) b[i] = static_cast<uint8_t>('a' + (i / 1000) % 26);
    return b;
}

const std::string OLD = "the old file's bytes\n";
constexpr long I386_WRITE = 4;

void write_old(const SfxDir& d, const std::string& name, mode_t mode) {
    const std::string p = d.path(name);
    std::remove(p.c_str());
    std::ofstream(p) << OLD;
    chmod(p.c_str(), mode);
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Entries of the folder besides the self-extracting file.
std::vector<std::string> entries(const SfxDir& d) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(d.dir)) {
        const std::string name = e.path().filename().string();
        if (d.path(name) != d.sfx) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(Replace, AFailedMemberLeavesTheFileItWasToReplace) {
    SKIP_WITHOUT(testing_support::HostProperty::KEEPS_REPLACED_FILE);
    SfxDir d;
    const Bytes big = runs_of(300000);
    ArchiveMember bad_tree = arcwrite::make_member("BIG.BIN", big, morva::METHOD_SQUEEZED);
    bad_tree.data[0] = 0x2C;  // 300 nodes: more than a tree can have
    bad_tree.data[1] = 0x01;
    // Cut inside its tree: the member cannot reach its verdict. (A member
    // cut inside its data decodes to a shorter file that fails its CRC,
    // and is delivered with the warning.)
    Bytes cut = arcwrite::member_bytes(arcwrite::make_member("BIG.BIN", big, morva::METHOD_SQUEEZED));
    cut.resize(29 + 3);
    struct Case {
        const char* why;
        Bytes archive;
        long file_size_limit;
        int code;
    };
    const Case cases[] = {
        {"a full disk", arcwrite::archive_bytes({arcwrite::make_member("BIG.BIN", big, morva::METHOD_PACKED)}),
         100000, 7},
        {"an invalid squeeze tree", arcwrite::archive_bytes({bad_tree}), -1, 1},
        {"an archive cut inside the member", cut, -1, 5},
    };
    for (const Case& c : cases) {
        d.make_raw(c.archive);
        write_old(d, "BIG.BIN", 0600);
        ProcessOptions o;
        o.file_size_limit = c.file_size_limit;
        const ProcessResult r = d.run({"-R"}, o);
        EXPECT_EQ(r.exit_code, c.code) << c.why << r.out;
        EXPECT_TRUE(d.file("BIG.BIN") == OLD) << c.why << ": the old file is gone";
        if (!testing_support::lacking(testing_support::HostProperty::EXECUTABLE_BIT)) {
            EXPECT_EQ(mode_of(d.path("BIG.BIN")), 0600u) << c.why;
        }
        EXPECT_EQ(entries(d), std::vector<std::string>{"BIG.BIN"}) << c.why << ": nothing of the member is left";
    }
}

TEST(Replace, ATerminationSignalInTheMiddleLeavesTheOldFile) {
    SKIP_WITHOUT(testing_support::HostProperty::SIGNALS);
    SfxDir d;
    const size_t size = 64u << 20;
    d.make({arcwrite::make_member("BIG.BIN", runs_of(size), morva::METHOD_PACKED)});
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; attempt++) {
        write_old(d, "BIG.BIN", 0640);
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(d.dir.c_str()) != 0) _exit(126);
            const int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 0), dup2(null_fd, 1);
            signal(SIGTERM, SIG_DFL);
            testing_support::exec_command(testing_support::stub_command(d.sfx, {"-R"}));
        }
        // Stopped once the new bytes are part written, then sent the signal.
        std::string written;
        for (int i = 0; i < 20000 && written.empty(); i++) {
            for (const std::string& e : entries(d))
                if (e != "BIG.BIN" && std::filesystem::file_size(d.path(e)) > 0) written = e;
            if (written.empty()) usleep(100);
        }
        kill(pid, SIGSTOP);
        int status = 0;
        waitpid(pid, &status, WUNTRACED);
        caught = !written.empty() && std::filesystem::exists(d.path(written)) &&
                 std::filesystem::file_size(d.path(written)) < size;
        kill(pid, SIGTERM);
        kill(pid, SIGCONT);
        waitpid(pid, &status, 0);
        if (!caught) continue;
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_TRUE(d.file("BIG.BIN") == OLD) << "the old file is gone";
        EXPECT_EQ(mode_of(d.path("BIG.BIN")), 0640u);
        EXPECT_EQ(entries(d), std::vector<std::string>{"BIG.BIN"}) << "the new bytes are left as " << written;
    }
    if (!caught) ADD_FAILURE() << "never caught in the middle of the member";
}

TEST(Replace, AReplacedFileKeepsItsPermissionBits) {
    SKIP_WITHOUT(testing_support::HostProperty::EXECUTABLE_BIT);
    SfxDir d;
    struct Case {
        const char* why;
        std::string content;
        mode_t before, after;
    };
    const Case cases[] = {
        {"private text stays private", "new text\n", 0600, 0600},
        {"a group's file stays the group's", "new text\n", 0640, 0640},
        {"a script gains the execute bits", "#!/bin/sh\necho new\n", 0640, 0751},
        {"a program stays runnable", "#!/bin/sh\necho new\n", 0755, 0755},
    };
    for (const Case& c : cases) {
        d.make({stored("A.TXT", c.content)});
        write_old(d, "A.TXT", c.before);
        ProcessOptions o;
        o.umask = 022;
        const ProcessResult r = d.run({"-R"}, o);
        EXPECT_EQ(r.exit_code, 0) << c.why;
        EXPECT_EQ(d.file("A.TXT"), c.content) << c.why;
        EXPECT_EQ(mode_of(d.path("A.TXT")), c.after) << c.why;
        EXPECT_EQ(entries(d), std::vector<std::string>{"A.TXT"}) << c.why;
    }
}

// The name is free when the program looks, and taken by the time it makes
// the file: here because the program waits to write its progress line to
// a full pipe while the file appears. The question comes then, and without
// an answer (no input) the file that appeared is kept.
TEST(Replace, AFileThatAppearsAfterTheLookGetsTheQuestion) {
    if (!testing_support::launcher().empty() || testing_support::under_wine())
        GTEST_SKIP() << "the stub must be the process that writes to the pipe";
    SfxDir d;
    // Larger than one input block, so its progress line goes out before
    // its data are read and the file is made.
    const Bytes big = runs_of(200000);
    d.make({arcwrite::make_member("A.TXT", big, morva::METHOD_STORED)});
    const ProcessResult plain = d.run({});
    const size_t before_line = plain.out.find(" Extracting: A.TXT");
    ASSERT_NE(before_line, std::string::npos) << plain.out;
    std::remove(d.path("A.TXT").c_str());

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const int pipe_size = fcntl(out[1], F_SETPIPE_SZ, 4096);
    ASSERT_GE(pipe_size, 4096);
    // Everything before the progress line fits; the line itself does not.
    const std::string filler(static_cast<size_t>(pipe_size) - before_line, '.');
    ASSERT_EQ(write(out[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));

    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(d.dir.c_str()) != 0) _exit(126);
        dup2(out[1], 1);
        close(out[0]), close(out[1]);
        close(0);  // no answer: the question takes it as no
        testing_support::exec_command(testing_support::stub_command(d.sfx, {}));
    }
    close(out[1]);
    // Blocked on the progress line, after the look and before the create.
    bool blocked = false;
    const std::string syscall_file = "/proc/" + std::to_string(pid) + "/syscall";
    for (int i = 0; i < 1000 && !blocked; i++) {
        std::ifstream in(syscall_file);
        long number = -1;
        std::string fd;
        in >> number >> fd;
        int queued = 0;
        ioctl(out[0], FIONREAD, &queued);
        // write(1, ...): the number of this machine, or of a 32-bit x86
        // program run directly on a 64-bit one.
        const bool writing = number == SYS_write || number == I386_WRITE;
        blocked = writing && fd == "0x1" && queued == pipe_size;
        if (!blocked) usleep(10000);
    }
    EXPECT_TRUE(blocked) << "the program never waited on the full pipe";
    std::ofstream(d.path("A.TXT")) << OLD;

    std::string seen;
    char buffer[65536];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) seen.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(seen.find("Warning!  file A.TXT already exists!  overwrite (y/n)? n\r\nA.TXT not extracted.\r\n"),
              std::string::npos)
        << seen;
    EXPECT_EQ(d.file("A.TXT"), OLD);
    EXPECT_EQ(entries(d), std::vector<std::string>{"A.TXT"});
}

// The null device stands for the program's own "NUL" only: a member of
// that name is a file like any other where the host has no such device.
TEST(RealUse, AMemberNamedNulIsAFile) {
    if (testing_support::host_refuses_name("NUL")) GTEST_SKIP() << "the host refuses the device's name";
    SfxDir d;
    d.make({stored("NUL", "not nothing\n")});
    const ProcessResult r = d.run({});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(d.file("NUL"), "not nothing\n");
}

}  // namespace
