// Rules that hold on more than one host, as plain functions without system
// headers: each host calls those that are its own, and the tests check them
// on any machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morva {

// Whether a locale name (LC_ALL, LC_CTYPE or LANG) names the UTF-8
// character set: "en_US.UTF-8", "C.utf8", "de_DE.UTF-8@euro", or "UTF-8"
// alone as macOS sets LC_CTYPE.
bool locale_uses_utf8(const char* name);

// Whether 'count' bytes are valid UTF-8: no overlong forms, surrogates or
// code points past 10FFFFh. A sequence cut off by the end of the bytes
// counts as valid, since the bytes may be one block of a longer text.
bool is_utf8_text(const uint8_t* text, size_t count);

// The character of the UTF-8 sequence at 'p' in a NUL-terminated text,
// 'p' moved past it; UTF8_INVALID when no valid sequence starts there
// (overlong forms, surrogates, values past 10FFFFh, a sequence cut short).
constexpr uint32_t UTF8_INVALID = 0xFFFFFFFF;
uint32_t next_utf8(const uint8_t*& p);

// Whether a member name is a device to DOS and Windows: CON, PRN, AUX,
// NUL, COM0 to COM9, LPT0 to LPT9 (and COM, LPT with the superscript 2),
// CONIN$, CONOUT$; in any case, with spaces after it, and whatever follows
// a '.'. A file of that name would be the device.
bool is_dos_device_name(const char* name);

// Whether DOS and Windows give a member name a meaning of its own: a
// device name, or a character they reserve (< > " | ? * and bytes below
// 20h).
bool is_dos_reserved_name(const char* name);

}  // namespace morva
