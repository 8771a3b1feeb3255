// How the DOS services' data meet Windows: names in code page 437 against
// UTF-16, DOS date and time words against file times, the command line
// against an argument vector.
//
// Plain functions without Windows headers, so the Windows host and native
// tests share them. Nothing here allocates; every output goes to a buffer
// the caller owns.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morva {

// Path and name bytes are code page 437. A UTF-16 unit that code page lacks
// (and the control units 10h to 1Fh, which no Windows name holds) travels
// as four bytes 10h + one hex digit each, most significant first, so any
// path Windows gives comes back unchanged. Such bytes are control bytes:
// the messages show them as '?', and no member name can hold them.
constexpr size_t ESCAPED_UNIT_BYTES = 4;

// Converts the NUL-terminated 'bytes' to UTF-16 in 'out' (room for
// 'capacity' units with the NUL). Returns the length, or SIZE_MAX when it
// does not fit.
size_t dos_to_wide(const char* bytes, wchar_t* out, size_t capacity);
// The same, with the bytes from 'utf8_from' on taken as UTF-8 (a path from
// the archive's path map); SIZE_MAX also when they are not valid UTF-8.
size_t dos_to_wide(const char* bytes, wchar_t* out, size_t capacity, size_t utf8_from);

// Converts 'count' UTF-16 units to code page 437 in 'out' (room for
// 'capacity' bytes with the NUL). Returns the length, or SIZE_MAX when it
// does not fit.
size_t wide_to_dos(const wchar_t* wide, size_t count, char* out, size_t capacity);

// The code page 437 byte of one typed character, or 0 when it has none.
uint8_t key_to_dos(wchar_t unit);

// The character a console shows for an output byte: bytes 80h to FFh and
// the More prompt's arrow (11h) as their code page 437 glyphs, everything
// else (ASCII, and controls that act as controls) as itself.
wchar_t console_glyph(uint8_t c);

// Whether the console shows a message's bytes as UTF-8 rather than as code
// page 437 glyphs: when they are valid UTF-8 and hold a character past
// ASCII (a path from the archive's path map), as a member's text is shown.
bool message_is_utf8(const uint8_t* text, size_t count);

// The "\\?\" form of a full path, which passes the classic length limit:
// "\\server\share\..." becomes "\\?\UNC\server\share\...", a path already
// in that form or a device path ("\\.\") stays. Written to 'out' (room for
// 'capacity' units with the NUL); returns the length, or SIZE_MAX when it
// does not fit.
size_t extended_path(const wchar_t* full, wchar_t* out, size_t capacity);

// 100-nanosecond ticks since 1 January 1601, the unit of Windows file times.
using FileTicks = uint64_t;

// The local file time of DOS date and time words. Fields out of range
// (month 0 or 13, day 0, second 62) carry over into the next field.
FileTicks dos_to_file_ticks(uint16_t date, uint16_t time);

// DOS date and time words of a local file time, in two-second steps; times
// before 1980 become 1 January 1980, years after 2107 become 2107.
void file_ticks_to_dos(FileTicks ticks, uint16_t& date, uint16_t& time);

// Splits a Windows command line as the C runtime does: arguments apart at
// spaces and tabs outside "quoted parts"; 2n backslashes before a quote
// give n and the quote opens or closes a part, 2n+1 give n and a literal
// quote, other backslashes stay; "" inside a part is a literal quote. The
// program name takes quotes as parts and backslashes as they are. Each argument is converted with wide_to_dos into 'storage'
// and pointed to from 'argv', which ends with a null pointer. Returns the
// argument count, or -1 when 'storage' or 'argv' (room for 'max_args'
// pointers with the null one) is too small.
int split_command_line(const wchar_t* line, char* storage, size_t capacity, char** argv, int max_args);

}  // namespace morva
