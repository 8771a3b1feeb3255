#include "support/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace testing_support {

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

Terminal::Terminal(const std::string& directory, int rows, int columns)
    : dir(directory), rows_(rows), columns_(columns) {
    // A server of its own for each terminal: one that is still ending must
    // not take the next terminal's commands.
    static int count = 0;
    socket_ = dir + "/.tmux-" + std::to_string(++count) + ".sock";
    // No status line: the window is all pane.
    write_text(dir + "/.tmux.conf", "set -g status off\n");
}

Terminal::~Terminal() {
    if (started_) tmux("kill-server");
}

std::string Terminal::tmux(const std::string& arguments) const {
    std::string command = "tmux -u -S '" + socket_ + "' -f '" + dir + "/.tmux.conf' " + arguments + " 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        if (pclose(pipe) != 0) out = "\x01" + out;  // marks a failed command
    }
    return out;
}

bool Terminal::run(const std::string& command) {
    // A trap keeps the shell alive through Ctrl-C, which the terminal sends
    // to the shell as well as to the command, so that the modes are read
    // after the command ends. The shell then stays: output written just
    // before a pane's end can be lost with it.
    write_text(dir + "/.terminal.sh", "trap : INT\nstty -g >.modes.before\n" + command +
                                          "\nstatus=$?\nstty -g >.modes.after\necho \"[exit $status]\"\n"
                                          "exec sleep 600\n");
    std::string out = tmux("new-session -d -x " + std::to_string(columns_) + " -y " + std::to_string(rows_) +
                           " -c '" + dir + "' 'sh .terminal.sh'");
    started_ = out.empty();
    return started_;
}

void Terminal::type(const std::string& key) const { tmux("send-keys " + key); }

std::string Terminal::screen() const { return tmux("capture-pane -p"); }

namespace {

template <typename Condition>
bool poll_until(Condition condition) {
    for (int i = 0; i < 500; i++) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

bool Terminal::wait_for(const std::string& text) const {
    return poll_until([&] { return screen().find(text) != std::string::npos; });
}

bool Terminal::pane_modes(termios& modes) const {
    std::string tty = tmux("display-message -p '#{pane_tty}'");
    int fd = open(tty.substr(0, tty.find('\n')).c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return false;
    bool read = tcgetattr(fd, &modes) == 0;
    close(fd);
    return read;
}

termios Terminal::modes() const {
    termios t{};
    pane_modes(t);
    return t;
}

bool Terminal::wait_for_key_read() const {
    return poll_until([&] {
        termios t;
        return pane_modes(t) && (t.c_lflag & ICANON) == 0;
    });
}

std::string Terminal::modes_before() const { return read_text(dir + "/.modes.before"); }
std::string Terminal::modes_after() const { return read_text(dir + "/.modes.after"); }

}  // namespace testing_support
