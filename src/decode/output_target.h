// Where flushed blocks go: a file, the null device, the console (with the
// optional pager) or the printer.
#pragma once

#include <cstdint>

#include "driver/run_state.h"
#include "platform/dos.h"

namespace morva {

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_LINES = 24;

struct OutputTarget {
    Handle output_handle = 0;
    // True while a member's output file (or the null device in test mode)
    // is open and belongs to us.
    bool file_open = false;
    char output_path[OUTPUT_PATH_CAPACITY] = {};
    uint8_t pager_column = 0;
    uint8_t pager_line = 0;
    bool pager_skip = false;
};

extern OutputTarget output_target;

void write_output(const uint8_t* block, int count);
void discard_output();

}  // namespace morva
