// Names and paths as morva-make prints them. File names come from outside
// (a tree someone else made may hold escape sequences), so they reach the
// terminal as the stub shows names: control bytes as '?'.
#pragma once

#include <cstdio>
#include <string>

namespace morva_make {

// 'text' with every control character shown as '?': bytes below 20h and
// 7Fh, the C1 controls encoded in UTF-8 (C2h 80h to C2h 9Fh, one '?' each,
// wherever the text goes, since a file or pipe is read on a terminal
// later) and, with 'c1_bytes', the bytes 80h to 9Fh.
std::string shown(const std::string& text, bool c1_bytes);

// 'text' as shown on 'stream': bytes 80h to 9Fh are controls too on a
// terminal whose locale (LC_ALL, else LC_CTYPE, else LANG) is not UTF-8.
std::string shown_on(std::FILE* stream, const std::string& text);

}  // namespace morva_make
