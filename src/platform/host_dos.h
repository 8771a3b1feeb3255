// The DOS services on a POSIX host.
#pragma once

#include "platform/dos.h"

namespace morva {

// Prepares the host layer (standard handles, the printer handle) and
// returns it. Call once at program start.
Dos& host_dos();

}  // namespace morva
