// morva-make on large inputs: inputs far larger than its blocks stream
// through in a few megabytes and extract correctly; the progress bar shows
// only on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "support/maker_dir.h"

using testing_support::Bytes;
using testing_support::Measured;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::mixed_input;
using testing_support::run_measured;
using testing_support::spawn_make;
using testing_support::wait_measured;

namespace {

// Peak memory of morva-make in any of these runs; an input must be well
// above it to show that nothing holds a whole member.
constexpr long MEMORY_BOUND_KB = 16 * 1024;

struct MakerStreaming : ::testing::Test, testing_support::MakerDir {};

TEST_F(MakerStreaming, LargeInputsStreamInBoundedMemoryAndExtract) {
    // 200 MB, mostly a hole, with data blocks scattered through it.
    const uint64_t big_size = 200ull * 1024 * 1024;
    {
        const int fd = open(path("big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(big_size)), 0);
        const Bytes block = mixed_input(1 << 20, 1);
        for (uint64_t at = 0; at < big_size; at += 23ull << 20)
            ASSERT_EQ(pwrite(fd, block.data(), block.size(), static_cast<off_t>(at)), static_cast<ssize_t>(block.size()));
        close(fd);
    }
    // 24 MB of text: squeeze and the smallest-of-all choice read it twice.
    arcwrite::write_file(path("text.txt"), mixed_input(24u << 20, 2));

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
        // Between a large member's progress line and its "Ok" the stub is
        // silent for as long as the member takes: under an emulator on a
        // busy machine, far longer than a hang would be suspected after.
        ProcessResult t = run_made(sfx, {"-TGpw"}, 240);
        EXPECT_EQ(t.exit_code, 0) << c.why << t.out;
        EXPECT_NE(t.out.find("Ok"), std::string::npos) << c.why;
    }
    // And the bytes themselves come back.
    ASSERT_EQ(mkdir(path("x").c_str(), 0755), 0);
    EXPECT_EQ(run_made("text2.sfx", {"-Gpw", "x"}, 240).exit_code, 0);
    EXPECT_TRUE(arcwrite::read_file(path("x/text.txt")) == arcwrite::read_file(path("text.txt")));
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

TEST_F(MakerStreaming, ProgressBarOnlyOnATerminalAndAfterASecond) {
    arcwrite::write_file(path("text.txt"), mixed_input(72u << 20, 5));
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
    ProcessResult piped = testing_support::run_make({"out3.sfx", "text.txt"}, o);
    EXPECT_EQ(piped.exit_code, 0);
    EXPECT_EQ(piped.err, "");
}

}  // namespace
