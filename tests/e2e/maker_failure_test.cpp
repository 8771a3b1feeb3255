// morva-make when it must refuse or fails: every rule of the command line
// fails with its own message and exit code and writes nothing; inputs over
// 4 GiB - 1 are refused before any reading; a run that fails or is
// interrupted midway (by any ending signal or a file-size limit) leaves an
// existing output as it was and no temporary file; an OUTPUT that is no
// file is refused untouched, and a link as OUTPUT is replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "support/maker_dir.h"

using testing_support::Bytes;
using testing_support::Measured;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::mixed_input;
using testing_support::spawn_make;
using testing_support::wait_measured;

namespace {

// The fixture combines gtest's Test with MakerDir, which supplies the working directory `dir` and
// the helpers used below, such as put, make, get, exists, path, run_made and leftovers.
struct MakerFailure : ::testing::Test, testing_support::MakerDir {};

TEST_F(MakerFailure, EveryRuleFailsWithItsMessageAndWritesNothing) {
    put("a.txt", {'a'});
    put("b.txt", {'b'});
    put("averylongname.txt", {'l'});
    put("x=y", {'e'});
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    // Two made files exist before the cases run. made.sfx is the self-extracting file refused as a
    // stub, and made.arc is the stub that is also named as OUTPUT.
    ASSERT_EQ(make({"--arc", "made.arc", "a.txt"}).exit_code, 0);
    ASSERT_EQ(make({"-q", "made.sfx", "a.txt"}).exit_code, 0);
    // why labels the case in failure output, code is the expected exit code, and message is a
    // substring the error output must contain.
    struct Case {
        const char* why;
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    // Code 1 marks a refused command line, option or name. Code 2 marks a file or stub that cannot
    // be read, an output that is a directory, or a directory where no file can be made.
    const Case cases[] = {
        // Names.
        {"base name over 12", {"out.sfx", "averylongname.txt"}, 1, "averylongname.txt=NEWNAME"},
        {"given name over 12", {"out.sfx", "a.txt=ABCDEFGHI.TXTX"}, 1, "longer than 12 characters"},
        {"slash in a name", {"out.sfx", "a.txt=dir/A.TXT"}, 1, "path separator"},
        {"backslash in a name", {"out.sfx", "a.txt=DIR\\A.TXT"}, 1, "path separator"},
        {"colon in a name", {"out.sfx", "a.txt=C:A.TXT"}, 1, "path separator"},
        {"dot-dot as a name", {"out.sfx", "a.txt=.."}, 1, "cannot be stored as a name"},
        {"empty name", {"out.sfx", "a.txt="}, 1, "empty"},
        {"no file before =", {"out.sfx", "=A.TXT"}, 1, "no file before"},
        {"a file named x=y needs =NAME", {"out.sfx", "x=y"}, 2, "x: cannot be read"},
        {"duplicate names", {"out.sfx", "a.txt", "b.txt=A.TXT"}, 1, "already taken"},
        {"duplicates differ in case only", {"out.sfx", "a.txt=NAME", "b.txt=name"}, 1, "already taken"},
        {"a directory", {"out.sfx", "sub"}, 1, "sub: is a directory; an archive holds files only: give -r"},
        {"a directory with a slash", {"out.sfx", "sub/"}, 1, "name them (sub/*)"},
        {"a directory with two slashes", {"out.sfx", "sub//"}, 1, "name them (sub/*)"},
        // Options.
        {"unknown option", {"-z", "out.sfx", "a.txt"}, 1, "unknown option '-z'"},
        {"unknown method", {"-m", "zip", "out.sfx", "a.txt"}, 1, "unknown method 'zip'"},
        {"option without its value", {"out.sfx", "a.txt", "-m"}, 1, "-m needs a value"},
        {"empty password", {"-g", "", "out.sfx", "a.txt"}, 1, "password"},
        {"comment over 32 bytes", {"-c", std::string(33, 'c'), "out.sfx", "a.txt"}, 1, "has 33 bytes; at most 32"},
        {"comment with --arc", {"--arc", "-c", "hi", "out.sfx", "a.txt"}, 1, "no comment trailer"},
        {"stub with --arc", {"--arc", "--stub", testing_support::stub_path(), "out.sfx", "a.txt"}, 1, "writes no stub"},
        {"unknown target", {"--target", "amiga", "out.sfx", "a.txt"}, 1, "unknown target 'amiga' (posix, windows, dos)"},
        {"target with --arc", {"--arc", "--target", "posix", "out.sfx", "a.txt"}, 1, "leave out --target"},
        {"target with --stub", {"--target=windows", "--stub", testing_support::stub_path(), "out.sfx", "a.txt"}, 1,
         "--stub names the stub itself"},
        {"no files", {"out.sfx"}, 1, "at least one FILE"},
        {"nothing", {}, 1, "at least one FILE"},
        // Inputs and outputs.
        {"missing input", {"out.sfx", "a.txt", "nothere.txt"}, 2, "nothere.txt: cannot be read"},
        {"missing stub", {"--stub", "nostub", "out.sfx", "a.txt"}, 2, "nostub: the stub cannot be read"},
        {"a self-extracting file as stub", {"--stub", "made.sfx", "out.sfx", "a.txt"}, 1, "not an unmodified morva-stub"},
        {"output is a directory", {"sub", "a.txt"}, 2, "sub: is a directory, not a file"},
        {"output is an input", {"a.txt", "a.txt=B.TXT", "b.txt=C.TXT"}, 1, "is also an input"},
        {"output is the stub", {"--stub", "made.arc", "made.arc", "a.txt"}, 1, "is the stub itself"},
        {"output directory missing", {"nodir/out.sfx", "a.txt"}, 2, "no new file can be made in nodir"},
    };
    const Bytes a_before = get("a.txt");
    // Every case must fail in the same way: its code, its message, nothing on standard output, no
    // out.sfx and an empty leftovers list. Each failure prints the case's why and the error
    // output.
    for (const Case& c : cases) {
        ProcessResult r = make(c.args);
        EXPECT_EQ(r.exit_code, c.code) << c.why << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.why << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.why;
        EXPECT_FALSE(exists("out.sfx")) << c.why;
        EXPECT_TRUE(leftovers().empty()) << c.why;
    }
    EXPECT_TRUE(get("a.txt") == a_before);
    // A file whose own name holds '=' is stored with a name of its own.
    ProcessResult ok = make({"-q", "out.sfx", "x=y=XY.TXT", "--", "a.txt"});
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    // 32 bytes is the longest comment accepted, one under the 33 refused above. The -T listing of
    // the made file shows it after " - ".
    ProcessResult comment32 = make({"-q", "-c", std::string(32, 'c'), "c32.sfx", "a.txt"});
    EXPECT_EQ(comment32.exit_code, 0) << comment32.err;
    EXPECT_NE(run_made("c32.sfx", {"-T"}).out.find(" - " + std::string(32, 'c')), std::string::npos);
}

TEST_F(MakerFailure, InputsOver4GiBAreRefusedBeforeAnyReading) {
    // A small readable input is placed ahead of huge.bin, so a refusal that came only on reaching
    // the huge input would already have read another.
    std::FILE* small = std::fopen(path("small.txt").c_str(), "w");
    std::fputs("small", small);
    std::fclose(small);
    // Reading 64 GiB, even of a hole, takes far longer than the bound below.
    for (uint64_t size : {4294967296ull, 5ull << 30, 64ull << 30}) {
        const int fd = open(path("huge.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // ftruncate gives the file its full size without writing data. A file system that refuses
        // the size skips that size instead of failing the test.
        const bool made = ftruncate(fd, static_cast<off_t>(size)) == 0;
        close(fd);
        if (!made) continue;  // the file system's own limit
        // The clock runs around the whole process, so staying under 3 seconds shows the size was
        // judged without reading the contents.
        const auto start = std::chrono::steady_clock::now();
        ProcessOptions o;
        o.cwd = dir;
        ProcessResult r = testing_support::run_make({"out.sfx", "small.txt", "huge.bin"}, o);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.exit_code, 1) << size;
        // The message carries the exact size, e.g. "huge.bin: is 5368709120 bytes" for 5ull << 30.
        EXPECT_NE(r.err.find("huge.bin: is " + std::to_string(size) + " bytes"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("at most 4294967295 bytes"), std::string::npos) << r.err;
        EXPECT_LT(seconds, 3.0) << size;
        // access with F_OK failing means no out.sfx was created.
        EXPECT_NE(access(path("out.sfx").c_str(), F_OK), 0);
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(MakerFailure, FailedRunsLeaveTheExistingOutputAndNoTemporaryFile) {
    // The three-byte output "old" must survive every case, and a.txt is 1 MiB (1 << 20) of
    // mixed_input.
    arcwrite::write_file(path("out.sfx"), {'o', 'l', 'd'});
    arcwrite::write_file(path("a.txt"), mixed_input(1 << 20, 3));
    struct Case {
        const char* why;
        std::string output;
        // The cases pass -1 where no limit is meant. The 300000 bytes is well under the 1 MiB
        // input, so the write fails midway.
        long file_size_limit;
        std::string message;
        std::string missing_input = "";
        // When true, the file-size signal is left at its default action. The case still expects
        // exit code 2 and the write error, not a death by that signal.
        bool file_size_signal = false;
    };
    // Root may write anywhere except where the kernel itself refuses.
    const std::string locked = geteuid() == 0 ? "/proc/out.sfx" : path("locked/out.sfx");
    // The non-root locked directory gets mode 0555: it can be listed and entered but holds no new
    // file.
    if (geteuid() != 0) {
        mkdir(path("locked").c_str(), 0755);
        chmod(path("locked").c_str(), 0555);
    }
    // Every case expects exit code 2, whether the failure comes while writing, before creating the
    // output, or while reading an input.
    const Case cases[] = {
        {"the disk fills midway", "out.sfx", 300000, "out.sfx: cannot be written"},
        {"a file-size limit, its signal at the default", "out.sfx", 300000, "out.sfx: cannot be written", "", true},
        {"the directory is missing", path("none/out.sfx"), -1, "no new file can be made"},
        {"the directory cannot be written", locked, -1, "no new file can be made"},
        {"an input is missing", "out.sfx", -1, "nothere.txt: cannot be read", "nothere.txt"},
    };
    for (const Case& c : cases) {
        ProcessOptions o;
        o.cwd = dir;
        o.file_size_limit = c.file_size_limit;
        o.file_size_signal = c.file_size_signal;
        // The same store method and input are used for every case; only the output and, in the
        // last case, a missing extra input vary.
        std::vector<std::string> args = {"-m", "store", c.output, "a.txt"};
        if (!c.missing_input.empty()) args.push_back(c.missing_input);
        ProcessResult r = testing_support::run_make(args, o);
        EXPECT_EQ(r.exit_code, 2) << c.why;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.why << ": " << r.err;
        // The old output is read back after each case, so a failed run must neither truncate it
        // nor replace it.
        EXPECT_TRUE(arcwrite::read_file(path("out.sfx")) == (Bytes{'o', 'l', 'd'})) << c.why;
        EXPECT_TRUE(leftovers().empty()) << c.why;
    }
    // Gives write permission back to locked, whose entries could not be removed otherwise.
    chmod(path("locked").c_str(), 0755);
}

TEST_F(MakerFailure, AnInterruptedRunRemovesItsTemporaryFile) {
    arcwrite::write_file(path("out.sfx"), {'o', 'l', 'd'});
    arcwrite::write_file(path("a.txt"), mixed_input(100000, 4));
    // Each of these signals ends a process by default. Each run must die of the very signal sent,
    // yet leave no temporary file.
    for (int signal_number :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL}) {
        SCOPED_TRACE(signal_number);
        // Removes the previous iteration's FIFO, since mkfifo fails on a name that exists.
        unlink(path("pipe").c_str());
        ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
        const auto start = std::chrono::steady_clock::now();
        // The FIFO is the last input, so morva-make has begun its output and packed a.txt before
        // it blocks reading the pipe.
        const pid_t pid = spawn_make({"out.sfx", "a.txt", "pipe=PIPE.BIN"}, dir, -1, -1);
        // The pipe opens for writing once morva-make reads it, which is
        // after it has begun its temporary output.
        int fd = -1;
        // A non-blocking open of a FIFO for writing fails while no reader has it open. This polls
        // up to 1000 times at 10 ms, about 10 seconds, until morva-make opens it.
        for (int tries = 0; fd < 0 && tries < 1000; tries++) {
            fd = open(path("pipe").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(fd, 0);
        // The writing end stays open, so the reader sees no end of file and is still midway when
        // the signal arrives.
        ASSERT_EQ(write(fd, "some bytes", 10), 10);
        // Exactly one temporary file must exist mid-run, which makes its later removal meaningful.
        EXPECT_EQ(leftovers().size(), 1u);
        kill(pid, signal_number);
        const Measured m = wait_measured(pid, start);
        // The writer is closed only after the wait, so end of file can never reach the reader
        // before the kill.
        close(fd);
        EXPECT_EQ(m.signal, signal_number);
        EXPECT_TRUE(leftovers().empty());
        EXPECT_TRUE(arcwrite::read_file(path("out.sfx")) == (Bytes{'o', 'l', 'd'}));
    }
}

TEST_F(MakerFailure, AnOutputThatIsNoFileIsRefusedAndALinkIsReplaced) {
    put("a.txt", {'a'});
    put("target.txt", {'k', 'e', 'e', 'p'});
    ASSERT_EQ(mkdir(path("dir").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    // put_socket reports whether a socket node could be made at that path.
    ASSERT_TRUE(put_socket("sock"));
    // The null device's numbers, as a node of our own (root only).
    const bool device = mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    struct Case {
        const char* output;
        mode_t kind;
        const char* message;
    };
    // kind is the S_IFMT type the path must still have after the refused run.
    const Case refused[] = {
        {"dir", S_IFDIR, "dir: is a directory, not a file"},
        {"fifo", S_IFIFO, "fifo: is a FIFO, not a file"},
        {"sock", S_IFSOCK, "sock: is a socket, not a file"},
        {"null", S_IFCHR, "null: is a device, not a file"},
    };
    for (const Case& c : refused) {
        if (c.kind == S_IFCHR && !device) continue;  // no mknod without root
        ProcessResult r = make({"-q", c.output, "a.txt"});
        EXPECT_EQ(r.exit_code, 2) << c.output;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        struct stat st;
        // lstat examines the path itself, so a node swapped for a file or a link would show.
        ASSERT_EQ(lstat(path(c.output).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << c.output;
        EXPECT_TRUE(leftovers().empty()) << c.output;
    }
    // A link is replaced by the new file, never written through.
    ASSERT_EQ(symlink("target.txt", path("link.sfx").c_str()), 0);
    ASSERT_EQ(symlink("nowhere/x", path("dangling.sfx").c_str()), 0);
    for (const char* link : {"link.sfx", "dangling.sfx"}) {
        ProcessResult r = make({"-q", link, "a.txt"});
        EXPECT_EQ(r.exit_code, 0) << link << ": " << r.err;
        struct stat st;
        ASSERT_EQ(lstat(path(link).c_str(), &st), 0);
        // A regular file at the link's own path, with a listing that succeeds, shows the link was
        // replaced by the made file.
        EXPECT_TRUE(S_ISREG(st.st_mode)) << link;
        EXPECT_EQ(run_made(link, {"-T"}).exit_code, 0) << link;
    }
    // The target keeps its bytes and nowhere was never created, so neither link was written
    // through.
    EXPECT_TRUE(get("target.txt") == (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(exists("nowhere"));
}

}  // namespace
