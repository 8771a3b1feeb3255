// morva-make on large inputs and in trouble: inputs far larger than its
// blocks stream through in a few megabytes and extract correctly; inputs
// over 4 GiB - 1 are refused before any reading; a run that fails or is
// interrupted midway leaves an existing output as it was and no temporary
// file; the progress bar shows only on a terminal.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "support/process.h"

using arcwrite::Bytes;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::run_process;
using testing_support::run_stub;

namespace {

// Peak memory of morva-make in any of these runs; an input must be well
// above it to show that nothing holds a whole member.
constexpr long MEMORY_BOUND_KB = 16 * 1024;

struct Measured {
    int exit_code = -1;
    int signal = 0;
    long max_rss_kb = 0;
    double seconds = 0;
};

// Starts morva-make with its output streams on 'out_fd' and 'err_fd'.
pid_t spawn_make(const std::vector<std::string>& args, const std::string& cwd, int out_fd, int err_fd) {
    const std::string make = testing_support::make_path();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(out_fd < 0 ? null : out_fd, 1);
        dup2(err_fd < 0 ? null : err_fd, 2);
        std::vector<char*> argv{const_cast<char*>(make.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(make.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

Measured wait_measured(pid_t pid, std::chrono::steady_clock::time_point start) {
    Measured m;
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.max_rss_kb = usage.ru_maxrss;
    if (WIFEXITED(status)) m.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) m.signal = WTERMSIG(status);
    return m;
}

Measured run_measured(const std::vector<std::string>& args, const std::string& cwd) {
    const auto start = std::chrono::steady_clock::now();
    return wait_measured(spawn_make(args, cwd, -1, -1), start);
}

// Text-like data with runs and noise, quick to make in bulk.
Bytes mixed(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    static const char* WORDS[] = {"archive ", "member ", "stub ", "the ", "of ", "\n", "squeeze ", "0x90 "};
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        const unsigned r = rng();
        if (r % 16 == 0) {
            out.insert(out.end(), 3 + r % 300, static_cast<uint8_t>(r >> 8));
        } else if (r % 16 == 1) {
            for (int k = 0; k < 8; k++) out.push_back(static_cast<uint8_t>(rng()));
        } else {
            const char* w = WORDS[(r >> 4) % 8];
            out.insert(out.end(), w, w + std::strlen(w));
        }
    }
    out.resize(size);
    return out;
}

struct MakeStream : ::testing::Test {
    std::string dir = testing_support::make_temp_dir();
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).find(".morva-") != std::string::npos) found.push_back(e->d_name);
        closedir(d);
        return found;
    }
    ProcessResult run(const std::string& sfx, const std::vector<std::string>& args) {
        ProcessOptions o;
        o.cwd = dir;
        return run_stub(path(sfx), args, o);
    }
};

TEST_F(MakeStream, LargeInputsStreamInBoundedMemoryAndExtract) {
    // 200 MB, mostly a hole, with data blocks scattered through it.
    const uint64_t big_size = 200ull * 1024 * 1024;
    {
        const int fd = open(path("big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(big_size)), 0);
        const Bytes block = mixed(1 << 20, 1);
        for (uint64_t at = 0; at < big_size; at += 23ull << 20)
            ASSERT_EQ(pwrite(fd, block.data(), block.size(), static_cast<off_t>(at)), static_cast<ssize_t>(block.size()));
        close(fd);
    }
    // 24 MB of text: squeeze and the smallest-of-all choice read it twice.
    arcwrite::write_file(path("text.txt"), mixed(24u << 20, 2));

    struct Case {
        const char* why;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"stored, 200 MB", {"-m", "store", "-g", "pw", "big.sfx", "big.bin=BIG.BIN"}},
        {"best, 24 MB", {"-g", "pw", "text.sfx", "text.txt"}},
        {"squeeze, 24 MB", {"-m", "squeeze", "-g", "pw", "text2.sfx", "text.txt"}},
        {"squash, 24 MB", {"-m", "squash", "-g", "pw", "text3.sfx", "text.txt"}},
    };
    for (const Case& c : cases) {
        const Measured m = run_measured(c.args, dir);
        ASSERT_EQ(m.exit_code, 0) << c.why;
        EXPECT_LT(m.max_rss_kb, MEMORY_BOUND_KB) << c.why;
        const std::string sfx = c.args[c.args.size() - 2];
        ProcessResult t = run(sfx, {"-TGpw"});
        EXPECT_EQ(t.exit_code, 0) << c.why << t.out;
        EXPECT_NE(t.out.find("Ok"), std::string::npos) << c.why;
    }
    // And the bytes themselves come back.
    ASSERT_EQ(mkdir(path("x").c_str(), 0755), 0);
    EXPECT_EQ(run("text2.sfx", {"-Gpw", "x"}).exit_code, 0);
    EXPECT_TRUE(arcwrite::read_file(path("x/text.txt")) == arcwrite::read_file(path("text.txt")));
}

TEST_F(MakeStream, InputsOver4GiBAreRefusedBeforeAnyReading) {
    std::FILE* small = std::fopen(path("small.txt").c_str(), "w");
    std::fputs("small", small);
    std::fclose(small);
    // Reading 64 GiB, even of a hole, takes far longer than the bound below.
    for (uint64_t size : {4294967296ull, 5ull << 30, 64ull << 30}) {
        const int fd = open(path("huge.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const bool made = ftruncate(fd, static_cast<off_t>(size)) == 0;
        close(fd);
        if (!made) continue;  // the file system's own limit
        const auto start = std::chrono::steady_clock::now();
        ProcessOptions o;
        o.cwd = dir;
        ProcessResult r = run_process(testing_support::make_path(), {"out.sfx", "small.txt", "huge.bin"}, o);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.exit_code, 1) << size;
        EXPECT_NE(r.err.find("huge.bin: is " + std::to_string(size) + " bytes"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("at most 4294967295 bytes"), std::string::npos) << r.err;
        EXPECT_LT(seconds, 3.0) << size;
        EXPECT_NE(access(path("out.sfx").c_str(), F_OK), 0);
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(MakeStream, FailedRunsLeaveTheExistingOutputAndNoTemporaryFile) {
    arcwrite::write_file(path("out.sfx"), {'o', 'l', 'd'});
    arcwrite::write_file(path("a.txt"), mixed(1 << 20, 3));
    struct Case {
        const char* why;
        std::string output;
        long file_size_limit;
        std::string message;
    };
    // Root may write anywhere except where the kernel itself refuses.
    const std::string locked = geteuid() == 0 ? "/proc/out.sfx" : path("locked/out.sfx");
    if (geteuid() != 0) {
        mkdir(path("locked").c_str(), 0755);
        chmod(path("locked").c_str(), 0555);
    }
    const Case cases[] = {
        {"the disk fills midway", "out.sfx", 300000, "out.sfx: cannot be written"},
        {"the directory is missing", path("none/out.sfx"), -1, "no new file can be made"},
        {"the directory cannot be written", locked, -1, "no new file can be made"},
    };
    for (const Case& c : cases) {
        ProcessOptions o;
        o.cwd = dir;
        o.file_size_limit = c.file_size_limit;
        ProcessResult r = run_process(testing_support::make_path(), {"-m", "store", c.output, "a.txt"}, o);
        EXPECT_EQ(r.exit_code, 2) << c.why;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.why << ": " << r.err;
        EXPECT_TRUE(arcwrite::read_file(path("out.sfx")) == (Bytes{'o', 'l', 'd'})) << c.why;
        EXPECT_TRUE(leftovers().empty()) << c.why;
    }
    chmod(path("locked").c_str(), 0755);
}

TEST_F(MakeStream, AnInterruptedRunRemovesItsTemporaryFile) {
    arcwrite::write_file(path("out.sfx"), {'o', 'l', 'd'});
    arcwrite::write_file(path("a.txt"), mixed(100000, 4));
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        unlink(path("pipe").c_str());
        ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = spawn_make({"out.sfx", "a.txt", "pipe=PIPE.BIN"}, dir, -1, -1);
        // The pipe opens for writing once morva-make reads it, which is
        // after it has begun its temporary output.
        int fd = -1;
        for (int tries = 0; fd < 0 && tries < 1000; tries++) {
            fd = open(path("pipe").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "some bytes", 10), 10);
        EXPECT_EQ(leftovers().size(), 1u);
        kill(pid, signal_number);
        const Measured m = wait_measured(pid, start);
        close(fd);
        EXPECT_EQ(m.signal, signal_number);
        EXPECT_TRUE(leftovers().empty());
        EXPECT_TRUE(arcwrite::read_file(path("out.sfx")) == (Bytes{'o', 'l', 'd'}));
    }
}

// Runs morva-make with standard error on a pseudo-terminal and returns
// what the terminal received.
std::string on_terminal(const std::vector<std::string>& args, const std::string& cwd, double& seconds) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "no pty";
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = spawn_make(args, cwd, -1, slave);
    close(slave);
    std::string seen;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the child has closed its side
        seen.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    seconds = wait_measured(pid, start).seconds;
    return seen;
}

TEST_F(MakeStream, ProgressBarOnlyOnATerminalAndAfterASecond) {
    arcwrite::write_file(path("text.txt"), mixed(72u << 20, 5));
    double seconds = 0;
    const std::string shown = on_terminal({"out.sfx", "text.txt"}, dir, seconds);
    if (seconds < 1.5) GTEST_SKIP() << "the run took only " << seconds << " s";
    EXPECT_NE(shown.find("] "), std::string::npos) << shown;
    EXPECT_NE(shown.find("%  text.txt"), std::string::npos) << shown;
    // Wiped at the end, so the shell's prompt starts on a clean line.
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K");

    // Not with -q, and not when standard error is no terminal.
    EXPECT_EQ(on_terminal({"-q", "out2.sfx", "text.txt"}, dir, seconds), "");
    ProcessOptions o;
    o.cwd = dir;
    ProcessResult piped = run_process(testing_support::make_path(), {"out3.sfx", "text.txt"}, o);
    EXPECT_EQ(piped.exit_code, 0);
    EXPECT_EQ(piped.err, "");
}

}  // namespace
