// The output stage: the output block, run-length stage and CRC-16.
//
// Decoded bytes collect in out_buffer; at the flush limit (and once at the
// member's end) they are folded into running_crc and handed to
// write_output. A member delivers at most its size from the header: a
// flush passes on only what is left of it and marks the rest an overrun,
// which the decoders take as the end of the member (its verdict is the
// CRC failure), so an archive cannot write more than its listing shows.
// The byte before out_buffer is last_flushed_byte, so "the byte before
// out_pos" is one uniform read even right after a flush. The overflow room
// past the limit takes a write that starts below it (decode/buffer_sizes.h
// says which).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sizes.h"

namespace morva {

// The host's block (platform/sizes.h). Large blocks keep the writes few (a
// disk-full write fails the same way whatever its length); the buffer
// costs resident memory only as far as a member fills it.
constexpr int OUTPUT_CAPACITY = static_cast<int>(SIZES.output_block);
constexpr int OUTPUT_OVERFLOW = static_cast<int>(SIZES.output_overflow);

struct OutputStage {
    // out_buffer starts a cache line into storage, aligned as the system's
    // copies into it and the CRC's loads from it run fastest;
    // last_flushed_byte is the byte before it.
    static constexpr int LEAD = 64;
    alignas(LEAD) uint8_t storage[LEAD + OUTPUT_CAPACITY + OUTPUT_OVERFLOW] = {};
    int out_pos = 0;
    static constexpr int flush_limit = OUTPUT_CAPACITY;
    uint8_t rle_pending = 0;
    uint16_t running_crc = 0;
    // Bytes the member may still deliver, and whether it decoded to more.
    uint32_t room = 0;
    bool overrun = false;

    uint8_t* out_buffer() { return storage + LEAD; }
    uint8_t& last_flushed_byte() { return storage[LEAD - 1]; }
};

// The program's one output stage.
extern OutputStage output_stage;

void put_raw(OutputStage& out, uint8_t b);
// A byte of run-length code.
void put_rle(OutputStage& out, uint8_t b);
void flush_output(OutputStage& out);
// Starts a member that may deliver 'size' bytes.
void begin_member_output(OutputStage& out, uint32_t size);

// Where flushed blocks go: a file, the null device, the console or the
// printer. The driver owns those targets and defines this; the call is
// resolved when the program is linked.
void write_output(const uint8_t* block, int count);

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
