// Faults of the host around a running stub: a full disk in every decoder,
// a read-only output directory and file, an output directory that vanishes
// at the overwrite question, Ctrl-C at that question (signals in the middle
// of a member: hostile_surroundings_test.cpp), standard input closed at every prompt, and standard output closed,
// a broken pipe or a full device. The stub must end with the documented code, keep every
// file it was not told to replace, and never hang: each run has a deadline.
//
// Permission faults are invisible to root, so when the tests run as root the
// stub is started as the unprivileged user "nobody" for them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "decode/output_stage.h"
#include "support/bytes.h"
#include "support/process.h"
#include "support/sfx_dir.h"

using arcwrite::Bytes;
using arcwrite::ArchiveMember;
using testing_support::after_banner;

namespace {

using testing_support::read_file_text;

using testing_support::text_bytes;

constexpr uid_t NOBODY = 65534;
const std::string MORE = "\rMore: Space for next screen, \x11\xC4\xD9 for next line, Esc to skip file";
const std::string ERASE = "\r" + std::string(64, ' ') + "\r";


// Text that the decoders expand over many output blocks.
Bytes big_content() {
    std::string s;
    for (int i = 0; s.size() < 400000; i++) s += "entry " + std::to_string(i % 977) + " of the big file\r\n";
    return text_bytes(s);
}

// A stub process with its standard handles set up by the caller.
struct Child {
    pid_t pid = -1;
    int in = -1;   // write end of its standard input, when piped
    int out = -1;  // read end of its standard output, when piped
    std::string seen;

    // Reads standard output until 'text' has appeared; false after 20 s.
    bool wait_for(const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (seen.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            struct pollfd p = {out, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buffer[4096];
                ssize_t n = read(out, buffer, sizeof buffer);
                if (n <= 0) return seen.find(text) != std::string::npos;
                seen.append(buffer, static_cast<size_t>(n));
            }
        }
        return true;
    }
    void send(const std::string& keys) { ASSERT_EQ(write(in, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    // Waits for the end (killing it after 20 s) and returns the wait status.
    int finish() {
        if (in >= 0) close(in), in = -1;
        if (out >= 0) {
            wait_for(std::string(1, '\0') + "never");  // drain to the end of output
            close(out), out = -1;
        }
        for (int i = 0; i < 2000; i++) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return status;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
};

struct FaultTest : ::testing::Test {
    testing_support::SfxDir scratch{"work/faults.sfx"};
    std::string root = scratch.dir;
    std::string dir = root + "/work";
    std::string sfx = scratch.sfx;
    // Wine's prefix is root's: under Wine the stub runs as root, where the
    // read-only attribute of a file holds still.
    bool as_nobody = geteuid() == 0 && !testing_support::under_wine();

    FaultTest() {
        chmod(root.c_str(), 0755);
        if (as_nobody && chown(dir.c_str(), NOBODY, NOBODY) != 0) as_nobody = false;
    }

    void make(const std::vector<ArchiveMember>& members) { scratch.make(members); }
    std::string title(const char* verb = "Unarcing: ") { return "\r\n" + std::string(verb) + testing_support::shown_path(sfx) + "\r\n"; }
    std::string file(const std::string& name) { return read_file_text(dir + "/" + name); }
    bool exists(const std::string& name) { return access((dir + "/" + name).c_str(), F_OK) == 0; }

    // Starts the stub in 'dir'; 'setup' arranges descriptors 0 and 1 in the
    // child (by default both are pipes to the test).
    Child start(const std::vector<std::string>& args, const std::function<void()>& setup = nullptr,
                bool drop_privileges = false) {
        int in_pipe[2], out_pipe[2];
        if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe");
        Child c;
        c.pid = fork();
        if (c.pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            dup2(in_pipe[0], 0);
            dup2(out_pipe[1], 1);
            for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
            close(4);
            for (int fd = 5; fd < 64; fd++) close(fd);
            signal(SIGPIPE, SIG_DFL);
            signal(SIGINT, SIG_DFL);
            if (setup) setup();
            if (drop_privileges && as_nobody) {
                if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(125);
            }
            testing_support::exec_command(testing_support::stub_command(sfx, args));
        }
        close(in_pipe[0]);
        close(out_pipe[1]);
        c.in = in_pipe[1];
        c.out = out_pipe[0];
        return c;
    }
};

ArchiveMember stored(const std::string& name, const std::string& content) {
    return arcwrite::make_member(name, text_bytes(content), morva::METHOD_STORED);
}

// ---------------------------------------------------------------- disk full

TEST_F(FaultTest, DiskFullInEveryDecoder) {
    const Bytes big = big_content();
    struct Method {
        uint8_t method;
        const char* label;
    };
    const Method methods[] = {{2, " Extracting: "}, {3, " un-Packing: "}, {4, "unSqueezing: "},
                              {8, "unCrunching: "}, {9, "unSquashing: "}};
    // The limit on a block boundary and inside a block.
    for (long limit : {long{morva::OUTPUT_CAPACITY}, long{morva::OUTPUT_CAPACITY} * 3 / 2 + 1}) {
        for (const Method& m : methods) {
            make({stored("FIRST.TXT", "kept"), arcwrite::make_member("BIG.BIN", big, m.method), stored("LAST.TXT", "never")});
            testing_support::ProcessOptions o;
            o.cwd = dir;
            o.file_size_limit = limit;
            testing_support::ProcessResult r = testing_support::run_stub(sfx, {}, o);
            const std::string why = std::string(m.label) + " limit " + std::to_string(limit);
            EXPECT_EQ(r.exit_code, 7) << why;
            EXPECT_EQ(after_banner(r.out), title() + " Extracting: FIRST.TXT\r\n" + m.label +
                                               "BIG.BIN\r\n\r\nMORVA: Disk full file: BIG.BIN\r\n")
                << why;
            EXPECT_EQ(file("FIRST.TXT"), "kept") << why;
            EXPECT_FALSE(exists("BIG.BIN")) << why;
            EXPECT_FALSE(exists("LAST.TXT")) << why;
            unlink((dir + "/FIRST.TXT").c_str());
        }
    }
}

// ---------------------------------------------------------------- permissions

TEST_F(FaultTest, ReadOnlyOutputDirectoryAndFile) {
    SKIP_WITHOUT(testing_support::HostProperty::LIVE_PROCESS);
    make({stored("A.TXT", "new a"), stored("B.TXT", "new b")});
    mkdir((dir + "/ro").c_str(), 0555);
    struct Case {
        const char* why;
        std::vector<std::string> args;
        std::string keys;
        bool read_only_file;  // A.TXT exists, read-only, with "old"
        std::string tail;
    };
    const std::string question = "Warning!  file A.TXT already exists!  overwrite (y/n)? y\r\n";
    const Case cases[] = {
        {"read-only directory", {"ro/"}, "", false,
         " Extracting: ro/A.TXT\r\nMORVA: Can't create: ro/A.TXT\r\n Extracting: ro/B.TXT\r\nMORVA: Can't create: ro/B.TXT\r\n"},
        {"read-only file after y", {}, "y", true,
         question + " Extracting: A.TXT\r\nMORVA: Can't create: A.TXT\r\n Extracting: B.TXT\r\n"},
        {"read-only file with -R", {"-R"}, "", true, " Extracting: A.TXT\r\nMORVA: Can't create: A.TXT\r\n Extracting: B.TXT\r\n"},
    };
    for (const Case& c : cases) {
        if (!c.read_only_file && testing_support::lacking(testing_support::HostProperty::READ_ONLY_DIRECTORY)) continue;
        unlink((dir + "/B.TXT").c_str());
        if (c.read_only_file) {
            std::ofstream(dir + "/A.TXT") << "old";
            chmod((dir + "/A.TXT").c_str(), 0444);
        }
        Child child = start(c.args, nullptr, true);
        child.send(c.keys);
        int status = child.finish();
        ASSERT_TRUE(WIFEXITED(status)) << c.why;
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.why;
        std::string out = after_banner(child.seen);
        EXPECT_EQ(out, title() + c.tail) << c.why;
        if (c.read_only_file) {
            EXPECT_EQ(file("A.TXT"), "old") << c.why;
        }
        EXPECT_EQ(read_file_text(dir + "/ro/A.TXT"), "") << c.why;
    }
}

// ---------------------------------------------------------------- vanishing directory

TEST_F(FaultTest, OutputDirectoryVanishesAtTheQuestion) {
    SKIP_WITHOUT(testing_support::HostProperty::LIVE_PROCESS);
    make({stored("A.TXT", "new a"), stored("B.TXT", "new b")});
    for (bool is_cwd : {false, true}) {
        const std::string out_dir = dir + "/out";
        mkdir(out_dir.c_str(), 0755);
        std::ofstream(out_dir + "/A.TXT") << "old";
        // Either an output directory argument, or the working directory itself.
        std::vector<std::string> args = is_cwd ? std::vector<std::string>{} : std::vector<std::string>{"out/"};
        std::string prefix = testing_support::shown_path(is_cwd ? "" : "out/");
        Child child = start(args, [&] {
            if (is_cwd && chdir(out_dir.c_str()) != 0) _exit(126);
        });
        ASSERT_TRUE(child.wait_for("overwrite (y/n)? "));
        std::filesystem::remove_all(out_dir);
        child.send("y");
        int status = child.finish();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(after_banner(child.seen).substr(after_banner(child.seen).find("\r\n", 2) + 2),
                  "Warning!  file " + prefix + "A.TXT already exists!  overwrite (y/n)? y\r\n Extracting: " + prefix +
                      "A.TXT\r\nMORVA: Can't create: " + prefix + "A.TXT\r\n Extracting: " + prefix +
                      "B.TXT\r\nMORVA: Can't create: " + prefix + "B.TXT\r\n");
        EXPECT_FALSE(exists("out")) << "nothing recreates the directory";
    }
}

// ---------------------------------------------------------------- Ctrl-C

using testing_support::Pty;

TEST_F(FaultTest, CtrlCAtTheOverwriteQuestionKeepsTheFileAndTheTerminal) {
    SKIP_WITHOUT(testing_support::HostProperty::TERMINAL);
    SKIP_WITHOUT(testing_support::HostProperty::SIGNALS);
    make({stored("A.TXT", "new a"), stored("B.TXT", "new b")});
    std::ofstream(dir + "/A.TXT") << "old";
    Pty terminal;
    ASSERT_FALSE(terminal.slave_name.empty());
    Child child = start({}, [&] {
        setsid();
        int tty = open(terminal.slave_name.c_str(), O_RDWR);  // the controlling terminal
        dup2(tty, 0);
    });
    ASSERT_TRUE(child.wait_for("overwrite (y/n)? "));
    for (int i = 0; i < 500 && (terminal.mode().c_lflag & ICANON); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(terminal.mode().c_lflag & ICANON) << "waiting for a key";
    ASSERT_EQ(write(terminal.master, "\x03", 1), 1);
    int status = child.finish();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_TRUE(terminal.mode().c_lflag & ICANON);
    EXPECT_TRUE(terminal.mode().c_lflag & ECHO);
    EXPECT_EQ(file("A.TXT"), "old");
    EXPECT_FALSE(exists("B.TXT"));
}

// ---------------------------------------------------------------- standard input

TEST_F(FaultTest, NoKeyAtEveryPromptWhenInputIsGone) {
    SKIP_WITHOUT(testing_support::HostProperty::TERMINAL);
    std::string lines;
    for (int i = 1; i <= 30; i++) lines += "line " + std::to_string(i) + "\r\n";
    std::string first22, rest;
    for (int i = 1; i <= 30; i++) (i <= 22 ? first22 : rest) += "line " + std::to_string(i) + "\r\n";
    struct Prompt {
        const char* why;
        std::vector<std::string> args;
        bool existing;
        std::string tail;
    };
    const Prompt prompts[] = {
        {"overwrite question: n", {}, true,
         "Warning!  file A.TXT already exists!  overwrite (y/n)? n\r\nA.TXT not extracted.\r\n"},
        {"More prompt: Space, and the end-of-file pause: any key", {"-CM"}, false,
         " Extracting: <to console> A.TXT\r\n\r\n" + first22 + MORE + ERASE + rest + "\r\n<EOF>\r     \r"},
    };
    struct Input {
        const char* why;
        std::function<void()> setup;
    };
    // A terminal that hung up (not the controlling one, which would end
    // the process with SIGHUP): reads fail with an error.
    std::unique_ptr<Pty> terminal;
    const Input inputs[] = {
        {"end of a pipe", nullptr},
        {"descriptor closed", [] { close(0); }},
        {"the null device", [] { dup2(open("/dev/null", O_RDONLY), 0); }},
        {"a terminal that hung up", [&] { dup2(open(terminal->slave_name.c_str(), O_RDWR | O_NOCTTY), 0); }},
    };
    make({stored("A.TXT", lines)});
    for (const Prompt& p : prompts) {
        for (const Input& in : inputs) {
            if (p.existing) std::ofstream(dir + "/A.TXT") << "old";
            terminal = std::make_unique<Pty>();
            Child child = start(p.args, in.setup);
            if (&in == &inputs[3]) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                close(terminal->master), terminal->master = -1;
            }
            int status = child.finish();
            const std::string why = std::string(p.why) + ", " + in.why;
            ASSERT_TRUE(WIFEXITED(status)) << why << " (a hang is killed after 20 s): " << status;
            EXPECT_EQ(WEXITSTATUS(status), 0) << why;
            std::string out = after_banner(child.seen);
            EXPECT_EQ(out.substr(out.find("\r\n", 2) + 2), p.tail) << why;
            if (p.existing) {
                EXPECT_EQ(file("A.TXT"), "old") << why;
            }
            unlink((dir + "/A.TXT").c_str());
        }
    }
}

// ---------------------------------------------------------------- standard output

// Messages that find no reader are let go: extraction and tests go on. The
// member's own bytes of -C and -P are the run's output: when they are not
// taken (a full device, a pipe nobody reads) the run ends as a full disk.
TEST_F(FaultTest, StandardOutputClosedBrokenOrFull) {
    SKIP_WITHOUT(testing_support::HostProperty::LIVE_PROCESS);
    const Bytes big = big_content();
    make({stored("A.TXT", "first"), arcwrite::make_member("B.BIN", big, 9)});
    struct Output {
        const char* why;
        std::vector<std::string> args;
        std::function<void()> setup;
        int code;
    };
    const auto unread_pipe = [] {
        int p[2];
        if (pipe(p) == 0) dup2(p[1], 1), close(p[0]), close(p[1]);
    };
    const auto to_full = [](int fd) {
        return [fd] {
            int full = open("/dev/full", O_WRONLY);
            if (full >= 0 && full != fd) dup2(full, fd), close(full);
        };
    };
    const Output outputs[] = {
        {"descriptor 1 closed", {}, [] { close(1); }, 0},
        {"a pipe nobody reads", {}, unread_pipe, 0},
        {"tested with descriptor 1 closed", {"-T"}, [] { close(1); }, 0},
        {"typed on a pipe nobody reads", {"-C"}, unread_pipe, 7},
        {"typed quietly onto a full device", {"-Q", "-C", "B.BIN"}, to_full(1), 7},
        {"printed onto a full device", {"-PB", "A.TXT"}, to_full(4), 7},
    };
    for (const Output& o : outputs) {
        const bool printed = !o.args.empty() && o.args[0] == "-PB";
        if (printed && testing_support::lacking(testing_support::HostProperty::PRINTER_DESCRIPTOR)) continue;
        Child child = start(o.args, o.setup);
        if (printed) {
            EXPECT_TRUE(child.wait_for("MORVA: Disk full.\r\n")) << o.why << ": " << child.seen;
        }
        int status = child.finish();
        ASSERT_TRUE(WIFEXITED(status)) << o.why << ": ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), o.code) << o.why;
        if (o.args.empty()) {
            // Messages that found no reader must not end up in the files.
            EXPECT_EQ(file("A.TXT"), "first") << o.why;
            EXPECT_EQ(file("B.BIN"), std::string(big.begin(), big.end())) << o.why;
        }
        unlink((dir + "/A.TXT").c_str());
        unlink((dir + "/B.BIN").c_str());
    }
}

}  // namespace
