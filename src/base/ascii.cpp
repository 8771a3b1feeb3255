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

}  // namespace morva
