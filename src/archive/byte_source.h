// Buffered source of archive bytes, with the password unscrambling.
//
// The archive is read in blocks of the host's input buffer size. Header bytes are taken free of charge;
// member bytes are charged to member_budget, which ends the member. With a
// password, the current member's bytes are unscrambled in place as soon as
// they are in the buffer, so every consumer sees plain compressed data. The
// squeeze and LZW decoders take bytes straight from input_buffer and keep
// read_pos, available and member_budget right themselves.
#pragma once

#include <cstdint>

#include "platform/sizes.h"

namespace morva {

constexpr int INPUT_BUFFER_SIZE = static_cast<int>(SIZES.input_buffer);
constexpr int END_OF_DATA = -1;

struct ByteSource {
    alignas(64) uint8_t input_buffer[INPUT_BUFFER_SIZE] = {};  // a cache line's alignment for the system's copies
    int read_pos = 0;
    // Unread bytes from read_pos on; -1 after a failed refill.
    int available = 0;
    uint32_t member_budget = 0;
    // 1 + the index in the run's key of the next key character, or
    // KEY_INACTIVE. Zero-based defaults keep the record out of the
    // program file (it lives in zero-filled storage).
    int key_cursor = KEY_INACTIVE;

    static constexpr int KEY_INACTIVE = 0;
    static constexpr int KEY_FIRST = 1;
};

// The program's one byte source, over run.archive_handle.
extern ByteSource byte_source;

// A byte of the member, or END_OF_DATA when its budget is spent or the
// file ends. Kept out of line: the decoders take their bytes from the
// buffer themselves and call this only near a buffer's end.
[[gnu::noinline]] int next_member_byte(ByteSource& in);
// A byte of the file, or END_OF_DATA.
int next_archive_byte(ByteSource& in);
// 'count' bytes of the file; false when it ends first. read_member_bytes
// charges them to the member even past its budget (a squeeze tree may
// claim more than the member holds; the budget then wraps).
bool read_archive_bytes(ByteSource& in, uint8_t* destination, int count);
bool read_member_bytes(ByteSource& in, uint8_t* destination, int count);
// Reads the next block; its length, or END_OF_DATA.
int refill_input(ByteSource& in);
// Unscrambles the member's bytes now in the buffer from read_pos on.
void unscramble_input(ByteSource& in);
// Reads up to 'count' bytes of the member (no more than its budget)
// straight from the file into 'destination', unscrambled and charged to the
// member. The buffer must be empty (available 0). The count read, or
// END_OF_DATA when the file has ended, as for a refill.
long read_member_block(ByteSource& in, uint8_t* destination, uint32_t count);
// Empties the buffer so that the next delivery reads from the file.
void empty_input(ByteSource& in);

}  // namespace morva
