// The member walk over the archive appended to the program: the title line,
// the comment, then every member from the first header to the end marker,
// each processed or passed over as the command line's patterns select it.
#pragma once

#include <cstdint>

namespace morva {

void walk_archive(const char* path, uint32_t length);

}  // namespace morva
