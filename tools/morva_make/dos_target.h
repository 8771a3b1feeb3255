// Self-extracting files for MS-DOS: made with --target dos, or with a
// --stub that is the MS-DOS stub (an MZ program with no Windows header).
// DOS runs a program only under an 8.3 name ending in .EXE, and extracts
// only DOS names, so such a file's members get DOS names automatically.
#pragma once

#include <string>

#include "morva_make/stub_lookup.h"

namespace morva_make {

// Whether the file being made is for MS-DOS: the target says so, or the
// stub given is an MS-DOS program.
bool makes_dos_file(StubTarget target, const std::string& stub_path, bool arc_only);

// Whether the file being made is to unpack on Windows or MS-DOS: the
// target says so, or the stub given is a Windows or MS-DOS program.
bool makes_windows_or_dos_file(StubTarget target, const std::string& stub_path, bool arc_only);

// Throws UsageError unless OUTPUT's base name is an 8.3 DOS name ending
// in .EXE (in either case).
void check_dos_output(const std::string& output);

}  // namespace morva_make
