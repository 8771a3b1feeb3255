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
    // True from the creation of a member's file until its CRC verdict: a
    // file that ends the run in this state is removed, never left behind.
    bool incomplete = false;
    // The first bytes of the member's file, until they have said whether
    // it is a program (a script or an ELF file) to be made runnable.
    uint8_t head[4] = {};
    uint8_t head_count = 0;
    bool head_settled = false;
    // Whether the output directory has been made (or found) for this run.
    bool output_dir_ready = false;
    // Whether a printer has been looked for, and found missing.
    bool printer_asked = false;
    bool printer_missing = false;
    char output_path[OUTPUT_PATH_CAPACITY] = {};
    // Counts as wide as the screen: a terminal may be wider than 255.
    uint16_t pager_column = 0;
    uint16_t pager_line = 0;
    bool pager_skip = false;
    // Whether the console member's first block has been shown, and whether
    // its text is shown as UTF-8.
    bool text_begun = false;
    bool text_utf8 = false;
    // The screen in force, set by start_pager: lines shown before a
    // prompt, columns to a line. (Zero here keeps the record out of the
    // stub's initialised data.)
    uint16_t screen_lines = 0;
    uint16_t screen_columns = 0;
};

extern OutputTarget output_target;

// Readies the pager for a console member: column 0, line 2 (the progress
// line and the empty line after it), no skip, the screen's current size,
// the text's form still to be decided from its first block.
void start_pager();
// Closes and deletes the member's output file.
void discard_output();
// Closes the member's output file when one is open.
void close_output_file();
// Ends the member's output when the run ends before its verdict: an
// incomplete file is removed, any other file closed. Safe in a signal
// handler (it closes and deletes only).
void abandon_output();
// Readies a newly created member file: its mode waits for its first bytes.
void start_output_file();
// True when printer output can go anywhere. The first call looks for the
// printer; without one the user is told once and the run fails.
bool printer_ready();

}  // namespace morva
