// Crunched (method 8, 12-bit codes, run-length stage) and squashed (method 9,
// 13-bit codes) members: dynamic LZW.
#pragma once

#include <cstdint>

namespace morva {

void decode_lzw(uint8_t max_width);

}  // namespace morva
