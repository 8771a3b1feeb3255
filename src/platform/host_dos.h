// The DOS services of the host the program runs on (POSIX or Windows).
#pragma once

#include "platform/dos.h"

namespace morva {

// Prepares the host layer (standard handles, the printer handle) and
// returns it. The arguments become the program's as DOS bytes: a host that
// keeps them in another form (Windows: UTF-16) replaces them with its own
// conversion. Call once at program start.
Dos& host_dos(int& argc, char**& argv);

// Whether a locale name (LC_ALL, LC_CTYPE or LANG) names the UTF-8
// character set: "en_US.UTF-8", "C.utf8", "de_DE.UTF-8@euro", or "UTF-8"
// alone as macOS sets LC_CTYPE.
bool locale_uses_utf8(const char* name);

}  // namespace morva
