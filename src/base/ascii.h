// In-place ASCII operations on command-line text and member names. Only
// the letters a to z are ever upper-cased.
#pragma once

namespace morva {

char* upcase_ascii(char* s);
char* backslash_to_slash(char* s);

}  // namespace morva
