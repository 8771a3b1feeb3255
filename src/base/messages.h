// Message routines and the single error exit.
//
// Every routine writes to the run's message handle (standard output, or the
// null device under -Q). The pieces of a line are collected and written
// together at its end, or before the program waits on anything or writes
// elsewhere to the screen or printer (flush_messages), so that whoever
// reads the output sees each line or prompt in time. Write errors are
// ignored because there is nowhere better to report them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos.h"

namespace morva {

// Where messages go: standard output, or the null device under -Q.
extern Handle message_handle;

void print_text(const char* s);
// Writes what has been collected of the current line.
void flush_messages();
// Forgets it and goes back to standard output, for a fresh run.
void reset_messages();
// Writes the first n bytes of one of the program's own screen texts that
// draw code page 437 symbols (the More prompt): a console that shows
// Unicode gets the glyphs.
void print_screen_text(const char* s, size_t n);
void print_char(char c);
void print_spaces(int16_t n);
void print_newline();
void print_line(const char* s);
void print_pair(const char* first, const char* second);
void report_error(const char* first, const char* second);

// Text that comes from the archive (names, paths built from them, the
// comment) is shown with control bytes replaced by '?' (the C1 controls
// too, where the terminal would act on them: bytes 80h to 9Fh, or their
// UTF-8 form on a UTF-8 terminal), so an archive cannot drive the user's
// terminal.
void print_shown(const char* s);

// A run-level failure: a line end, "MORVA: ", the message, and exit
// processing with 'code'. A caller that holds a member's output file open
// closes it first.
[[noreturn]] void fatal_exit(const char* first, const char* second, int code);
[[noreturn]] void fatal_message(const char* message, int code);

// Sets the printer's device information back to its start-up value.
void restore_printer_mode();

// Exit processing: restores what start-up took over and ends the process.
[[noreturn]] void exit_run(int code);

}  // namespace morva
