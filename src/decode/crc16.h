// CRC-16/ARC, the check value of every member: the output stage folds each
// flushed block into the member's running value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morva {

// CRC-16/ARC over 'count' bytes, from 'crc' on: by carry-less multiply
// where the processor has it, else by table.
uint16_t crc16_update(uint16_t crc, const uint8_t* data, size_t count);
// The two paths on their own, so that each can be held against the other:
// the table path always; the multiply only where available() says so.
uint16_t crc16_update_table(uint16_t crc, const uint8_t* data, size_t count);
bool crc16_clmul_available();
#if defined(__x86_64__)
uint16_t crc16_update_clmul(uint16_t crc, const uint8_t* data, size_t count);
// 256 bits at a time where the processor has VPCLMULQDQ with AVX2.
uint16_t crc16_update_wide(uint16_t crc, const uint8_t* data, size_t count);
bool crc16_wide_available();
#endif

}  // namespace morva
