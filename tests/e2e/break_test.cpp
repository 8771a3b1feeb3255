// Ctrl-C on a pseudo-terminal: the terminal's and the printer's modes come
// back, and the process ends as killed by SIGINT, as a shell expects.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "arcwrite/arc_writer.h"
#include "support/bytes.h"
#include "support/process.h"
#include "support/sfx_dir.h"

namespace {

using testing_support::read_file_text;

using testing_support::Pty;

// Starts the self-extracting file with a pseudo-terminal as standard input
// (its controlling terminal) and, optionally, another as descriptor 4.
pid_t start(const std::string& sfx, const std::string& arg, const Pty& terminal, const Pty* printer,
            const std::string& out_path) {
    pid_t pid = fork();
    if (pid == 0) {
        // The child leaves the test's session, so it has no controlling terminal and opening the
        // pseudo-terminal's slave below makes that terminal its own; a Ctrl-C typed on the master
        // then reaches it.
        setsid();
        int tty = open(terminal.slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
        dup2(tty, 0);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        // O_NOCTTY keeps the printer's pseudo-terminal from becoming the controlling terminal; the
        // stub finds its printer at descriptor 4.
        if (printer != nullptr) dup2(open(printer->slave_name.c_str(), O_RDWR | O_NOCTTY), 4);
        else close(4);
        // An ignored SIGINT stays ignored across exec, so the default action is set back;
        // otherwise the child could not end as killed by SIGINT.
        signal(SIGINT, SIG_DFL);
        testing_support::exec_command(testing_support::stub_command(sfx, {arg}));
    }
    return pid;
}

// Polls every 10 ms, 500 times, so a condition gets about five seconds before false is returned.
bool wait_for(const std::function<bool()>& condition) {
    for (int i = 0; i < 500; i++) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct BreakTest : ::testing::Test, testing_support::SfxDir {
    std::string out = dir + "/out";
    void make_text(const std::string& content) {
        arcwrite::Bytes data(content.begin(), content.end());
        make({arcwrite::make_member("A.TXT", data, morva::METHOD_STORED)});
    }
};

TEST_F(BreakTest, CtrlCAtTheMorePromptRestoresTheTerminal) {
    SKIP_WITHOUT(testing_support::HostProperty::TERMINAL);
    SKIP_WITHOUT(testing_support::HostProperty::SIGNALS);
    std::string text;
    // A hundred lines, so the -M output stops at a More prompt instead of ending.
    for (int i = 0; i < 100; i++) text += "line\r\n";
    make_text(text);
    Pty terminal;
    ASSERT_FALSE(terminal.slave_name.empty());
    ASSERT_TRUE(terminal.mode().c_lflag & ICANON);
    pid_t pid = start(sfx, "-CM", terminal, nullptr, out);
    ASSERT_TRUE(wait_for([&] { return read_file_text(out).find("More:") != std::string::npos; }));
    // Canonical mode off shows the stub is waiting for its key, so the Ctrl-C below arrives while
    // the terminal's mode is changed.
    ASSERT_TRUE(wait_for([&] { return !(terminal.mode().c_lflag & ICANON); })) << "waiting for a key without echo";
    EXPECT_FALSE(terminal.mode().c_lflag & ECHO);
    // With signals on in the terminal's mode, the line discipline turns byte 03h into SIGINT for
    // the child's process group.
    ASSERT_EQ(write(terminal.master, "\x03", 1), 1);  // Ctrl-C typed at the terminal
    int status = 0;
    waitpid(pid, &status, 0);
    // An ordinary exit, with any code, fails here.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    termios after = terminal.mode();
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_lflag & ECHO);
}

TEST_F(BreakTest, CtrlCWhilePrintingRawRestoresThePrinterMode) {
    SKIP_WITHOUT(testing_support::HostProperty::PRINTER_DESCRIPTOR);
    SKIP_WITHOUT(testing_support::HostProperty::SIGNALS);
    make_text(std::string(1 << 20, 'p'));  // more than the pty takes unread: the write blocks
    Pty terminal, printer;
    ASSERT_FALSE(printer.slave_name.empty());
    ASSERT_TRUE(printer.mode().c_oflag & OPOST);
    pid_t pid = start(sfx, "-PB", terminal, &printer, out);
    ASSERT_TRUE(wait_for([&] { return !(printer.mode().c_oflag & OPOST); })) << "-PB puts the printer in raw mode";
    // The printer is not a controlling terminal, so the signal is sent directly while the stub's
    // write is blocked.
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_TRUE(printer.mode().c_oflag & OPOST);
}

}  // namespace
