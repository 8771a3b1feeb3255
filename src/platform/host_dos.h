// The DOS services on a POSIX host.
#pragma once

#include "platform/dos.h"

namespace morva {

// Prepares the host layer (standard handles, the printer handle) and
// returns it. Call once at program start.
Dos& host_dos();

// Whether a locale name (LC_ALL, LC_CTYPE or LANG) names the UTF-8
// character set: "en_US.UTF-8", "C.utf8", "de_DE.UTF-8@euro", or "UTF-8"
// alone as macOS sets LC_CTYPE.
bool locale_uses_utf8(const char* name);

}  // namespace morva
