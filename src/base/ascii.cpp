/*
 * Byte-wise ASCII helpers that rewrite a terminated string in place, or scan and compare strings,
 * without library calls.
 */
#include "base/ascii.h"

namespace morva {

char* upcase_ascii(char* s) {
    for (char* p = s; *p; p++)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    return s;
}

char* backslash_to_slash(char* s) { return set_separators(s, '/'); }

char* set_separators(char* s, char separator) {
    for (char* p = s; *p; p++)
        if (*p == '\\' || *p == '/') *p = separator;
    return s;
}

bool holds_char(const char* s, char c) {
    for (; *s != '\0'; s++)
        if (*s == c) return true;
    return false;
}

bool starts_with(const char* text, const char* prefix) {
    for (; *prefix != '\0'; text++, prefix++)
        if (*text != *prefix) return false;
    return true;
}

// a must begin with b and end where b ends: with a "ABC" and b "AB" the prefix matches but a[2] is
// 'C', so the result is false.
bool same_text(const char* a, const char* b) { return starts_with(a, b) && a[__builtin_strlen(b)] == '\0'; }

}  // namespace morva
