// Where flushed blocks go: a file, the null device, the console (with the
// optional pager) or the printer. The output stage reaches them through
// write_output (decode/output_stage.h), defined here.
#pragma once

#include <cstdint>

#include "base/run_state.h"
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

// Closes and deletes the member's output file.
void discard_output();
// Closes the member's output file when one is open.
void close_output_file();

}  // namespace morva
