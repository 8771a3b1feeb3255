// morva-make -l, -t and -x: any archive of this format, plain or after a
// stub (ours or another tool's), listed, tested or extracted by the stub's
// own walk (the core library, with the POSIX host), so the output,
// questions and exit codes are the stub's.
#pragma once

#include <string>
#include <vector>

namespace morva_make {

// Walks each of 'paths' as the stub run with 'arguments' (-Q first for
// silence, the switch, and for extraction an output folder and patterns)
// would walk its own archive, found by locate_archive: in a child process
// each, since the stub's errors end the process. A file that holds no
// archive ends as the stub's damaged archive does, with exit code 5.
// Returns the highest exit code.
int walk_archives(const std::vector<std::string>& paths, const std::vector<std::string>& arguments);

}  // namespace morva_make
