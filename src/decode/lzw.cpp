// Placeholder until the LZW decoder lands: passes over the member's data so
// that the walk stays on the next header; the CRC verdict then judges it.
#include "decode/lzw.h"

#include "archive/byte_source.h"

namespace morva {

void decode_lzw(uint8_t) {
    while (next_member_byte() != END_OF_DATA) {
    }
}

}  // namespace morva
