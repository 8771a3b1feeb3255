// A real terminal for end-to-end tests: a tmux server of the test's own
// (socket and configuration in the test's directory) with one window of a
// chosen size. A command runs in it under sh with the terminal as its
// controlling terminal and its default modes; keys are typed as a user
// types them, through the terminal's line discipline, and the screen is
// read back as tmux draws it.
#pragma once

#include <termios.h>

#include <string>

namespace testing_support {

class Terminal {
public:
    Terminal(const std::string& dir, int rows, int columns);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Runs 'command' (sh syntax) in 'dir'. The terminal's modes are saved
    // before and after it (stty -g, readable with modes_before/after) and
    // the line "[exit N]" shows its status when it ends (130: Ctrl-C).
    // False when tmux could not start.
    bool run(const std::string& command);
    // Types one key by its tmux name: "y", "Enter", "Space", "Escape", "C-c".
    void type(const std::string& key) const;
    // The visible screen, one line per row, trailing blanks dropped.
    std::string screen() const;
    // Waits up to 10 s until the screen shows 'text'.
    bool wait_for(const std::string& text) const;
    // The terminal's modes now, and a wait of up to 10 s until a program
    // reads a key (canonical mode off), so that a key typed next is not
    // discarded with the type-ahead.
    termios modes() const;
    bool wait_for_key_read() const;

    std::string modes_before() const;
    std::string modes_after() const;

    const std::string dir;

private:
    std::string tmux(const std::string& arguments) const;
    bool pane_modes(termios& modes) const;
    const int rows_, columns_;
    std::string socket_;
    bool started_ = false;
};

}  // namespace testing_support
