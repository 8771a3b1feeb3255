// Finding and opening the program's own file, which carries the archive.
//
// Start-up tries the path from the argument vector first. When that does
// not open, or under DOS 2 where there is no such path, find_own_file
// takes over: on DOS 3 and later it asks for the running program's file
// (the operating system's record, or a memory scan for its path); on
// DOS 2 it scans DOS's memory for the program's name, tries it
// in the current directory and along PATH, and at last asks the user.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morva {

// Opens run.own_path for reading into the byte source's handle; 0 or an
// error code.
int open_own_path();
// Leaves the byte source's handle open on the program's file, or ends the run
// with "Can't find: " and exit code 3.
void find_own_file();

// The steps of the search, each usable on its own.

// The name scan: in the segment that DOS reports as its lowest, the first
// "EXE\0" preceded by a drive number and the name. Fills 'out' with the
// drive letter, ':' and the text up to the NUL; false when nothing fits.
bool scan_for_program_name(char* out, size_t size);
// The path scan: in the segment at paragraph 9000h, the first full path
// "X:\...\NAME.EXE" with no control byte or space in it; false when none.
bool scan_for_program_path(char* out, size_t size);
// Cuts the text the name scan found before its filling spaces and "EXE" and
// appends ".EXE".
void make_exe_name(char* path, size_t size);
// Measures the PATH entry that begins at 'entry' into 'length' and returns
// where the next entry begins, or nullptr after the last. A ';' ends an
// entry, and the character after it always begins the next one, so "A;;B"
// holds "A" and ";B", and "A;" holds "A" and an empty entry.
const char* split_path_entry(const char* entry, size_t& length);

constexpr uint16_t PROGRAM_PATH_SEGMENT = 0x9000;

}  // namespace morva
