// The run-length expansion, the one routine that the packed copy, the
// squeeze decoder and the crunched members' LZW stage all use.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/arc_format.h"

namespace morva {

// The most bytes one count writes: 255 gives 254 more copies.
constexpr unsigned LONGEST_RUN_EXPANSION = 254;

// Applies the count that followed a RUN_MARKER at 'out' and returns the new
// write position: 0 writes the marker itself, 1 nothing, n from 2 on n - 1
// more copies of the byte before 'out'. 'out' needs room for
// LONGEST_RUN_EXPANSION bytes (the output stage's overflow room) and one
// readable byte before it.
[[gnu::always_inline]] inline uint8_t* expand_run(uint8_t* out, unsigned count) {
    if (count == 0) {
        *out++ = RUN_MARKER;
    } else if (count >= 2) {
        std::memset(out, out[-1], count - 1);
        out += count - 1;
    }
    return out;
}

}  // namespace morva
