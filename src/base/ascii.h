// In-place ASCII operations on command-line text and member names. Only
// the letters a to z are ever upper-cased.
#pragma once

namespace morva {

char* upcase_ascii(char* s);
char* backslash_to_slash(char* s);
// Every '\\' and '/' of a path becomes 'separator'.
char* set_separators(char* s, char separator);

// Whether 'c' occurs in 's' (its terminator does not count). The stub's own
// scan: a library import would cost more than the loop.
bool holds_char(const char* s, char c);

// Whether 'text' begins with 'prefix'; the stub's own, as above.
bool starts_with(const char* text, const char* prefix);
// Whether the two texts are the same bytes.
bool same_text(const char* a, const char* b);

}  // namespace morva
