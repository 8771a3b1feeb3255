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
    // True from the creation of a member's file until it is put in place
    // after its CRC verdict: a file that ends the run in this state is
    // removed, never left behind, and what it was to replace stays.
    bool incomplete = false;
    // Whether the member may replace an existing entry of its name (asked,
    // -R, or -N with a newer member).
    bool replace = false;
    // The first bytes of the member's file, until they have said whether
    // it is a program (a script or an ELF file) to be made runnable.
    uint8_t head[4] = {};
    uint8_t head_count = 0;
    bool head_settled = false;
    // The member goes to the path the archive's path map gives it.
    bool mapped = false;
    // Whether the output directory has been made (or found) for this run.
    bool output_dir_ready = false;
    // Whether the printer has been found missing (and the user told).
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
// Removes the member's output file; what it was to replace stays.
void discard_output();
// Ends the member's output when the run ends before the file is in place:
// it is removed. Safe in a signal handler (it closes and deletes only).
void abandon_output();
// Readies a newly created member file: its mode waits for its first bytes.
void start_output_file();
// True when printer output can go anywhere. Asked before each block: when
// the printer is missing (or its spooler has failed) the user is told once
// and the run fails.
bool printer_ready();
// After the walk: a spooler that failed with what it was given counts as a
// missing printer, told once.
void end_printing();

}  // namespace morva
