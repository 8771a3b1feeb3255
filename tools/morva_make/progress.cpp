// The progress bar: "[#######.............]  35%  NAME", kept on one line
// with a carriage return.
#include "morva_make/progress.h"

#include <algorithm>
#include <cstdio>

namespace morva_make {

namespace {

constexpr auto DELAY = std::chrono::seconds(1);
constexpr auto REDRAW = std::chrono::milliseconds(100);
constexpr int BAR_WIDTH = 30;

}  // namespace

Progress::Progress(bool enabled, uint64_t total)
    : enabled_(enabled), total_(total), start_(std::chrono::steady_clock::now()), last_draw_(start_) {}

void Progress::add(uint64_t bytes) {
    done_ += bytes;
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Nothing is drawn in the first second. After that, the first add draws at once, including the
    // first add after a clear() (shown_ is false then), and later adds wait at least 100 ms
    // between draws.
    if (now - start_ < DELAY || (shown_ && now - last_draw_ < REDRAW)) return;
    last_draw_ = now;
    draw();
}

void Progress::draw() {
    // A zero total counts as 1 so the divisions stay defined, and 'done' is clamped so the bar
    // never passes full. Example: 35 of 100 bytes fills 35*30/100 = 10 marks and shows 35%.
    const uint64_t total = std::max<uint64_t>(total_, 1);
    const uint64_t done = std::min(done_, total);
    const int filled = static_cast<int>(done * BAR_WIDTH / total);
    const int percent = static_cast<int>(done * 100 / total);
    char bar[BAR_WIDTH + 1];
    for (int i = 0; i < BAR_WIDTH; i++) bar[i] = i < filled ? '#' : '.';
    bar[BAR_WIDTH] = '\0';
    // The label is padded or cut to 12 characters, so each redraw covers the whole previous line.
    std::fprintf(stderr, "\r[%s] %3d%%  %-12.12s", bar, percent, label_.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void Progress::clear() {
    if (!shown_) return;
    // A carriage return followed by erase-to-end-of-line.
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace morva_make
