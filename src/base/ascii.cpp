#include "base/ascii.h"

namespace morva {

char* upcase_ascii(char* s) {
    for (char* p = s; *p; p++)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    return s;
}

char* backslash_to_slash(char* s) {
    for (char* p = s; *p; p++)
        if (*p == '\\') *p = '/';
    return s;
}

}  // namespace morva
