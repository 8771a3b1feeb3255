// A progress bar on standard error, for runs long enough to want one: it
// appears only when standard error is a terminal and the work has taken
// more than a second, is redrawn at most ten times a second, and is wiped
// before anything else is printed and at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace morva_make {

class Progress {
public:
    // 'total' is the work in bytes to be read, all passes counted.
    Progress(bool enabled, uint64_t total);
    ~Progress() { clear(); }

    void set_label(const std::string& label) { label_ = label; }
    void add(uint64_t bytes);
    // Wipes the bar from the line (it comes back at the next add).
    void clear();

private:
    void draw();

    bool enabled_;
    uint64_t total_;
    uint64_t done_ = 0;
    std::string label_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace morva_make
