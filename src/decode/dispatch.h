// Per-member decoding: budget, password, decoder by method, CRC verdict.
#pragma once

namespace morva {

// 1 when the member was decoded and judged, 0 when it was abandoned.
int decode_member();
void copy_stored();
void copy_packed();

}  // namespace morva
