// The DOS services of the host the program runs on (POSIX or Windows).
#pragma once

#include "platform/dos.h"

namespace morva {

// Prepares the host layer (standard handles, the printer handle) and
// returns it. The arguments become the program's as DOS bytes: a host that
// keeps them in another form (Windows: UTF-16) replaces them with its own
// conversion. Call once at program start.
Dos& host_dos(int& argc, char**& argv);

}  // namespace morva
