// Where flushed blocks go: a file, the null device, the console (with the
// optional pager) or the printer. The output stage reaches them through
// write_output (decode/output_stage.h), defined here.
#pragma once

#include <cstdint>

#include "base/run_state.h"
#include "platform/dos.h"

namespace morva {

// The DOS screen, for output that is no terminal or one that does not tell
// its size: 80 columns, 24 lines before a prompt.
constexpr uint16_t SCREEN_COLUMNS = 80;
constexpr uint16_t SCREEN_LINES = 24;

struct OutputTarget {
    Handle output_handle = 0;
    // True while a member's output file (or the null device in test mode)
    // is open and belongs to us.
    bool file_open = false;
    char output_path[OUTPUT_PATH_CAPACITY] = {};
    // Counts as wide as the screen: a terminal may be wider than 255.
    uint16_t pager_column = 0;
    uint16_t pager_line = 0;
    bool pager_skip = false;
    // The screen in force, set by start_pager: lines shown before a
    // prompt, columns to a line. (Zero here keeps the record out of the
    // stub's initialised data.)
    uint16_t screen_lines = 0;
    uint16_t screen_columns = 0;
};

extern OutputTarget output_target;

// Readies the pager for a console member: column 0, line 2 (the progress
// line and the empty line after it), no skip, the screen's current size.
void start_pager();
// Closes and deletes the member's output file.
void discard_output();
// Closes the member's output file when one is open.
void close_output_file();

}  // namespace morva
