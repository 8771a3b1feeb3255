// Buffered archive reading and the ARC password unscrambling.
#include "archive/byte_source.h"

#include "base/run_state.h"
#include "platform/dos.h"

namespace morva {

// Setting available to 0 makes the next next_archive_byte or next_member_byte refill from the
// file, and read_member_block expects this state.
void empty_input(ByteSource& in) {
    in.read_pos = 0;
    in.available = 0;
}

// Once per input block: kept out of line, so the decoders' loops that call
// it do not each carry a copy.
[[gnu::noinline]] int refill_input(ByteSource& in) {
    in.read_pos = 0;
    long count = dos.read_file(run.archive_handle, in.input_buffer, INPUT_BUFFER_SIZE);
    if (count <= 0) {
        in.available = -1;
        return END_OF_DATA;
    }
    in.available = static_cast<int>(count);
    // The whole block is unscrambled before any byte is handed out, so decoders reading
    // input_buffer directly see plain data.
    if (in.key_cursor != ByteSource::KEY_INACTIVE) unscramble_input(in);
    return in.available;
}

namespace {

// Unscrambles n member bytes at p, going on along the key.
void unscramble(ByteSource& in, uint8_t* p, uint32_t n) {
    const char* key = run.key;
    // key_cursor is one-based and cursor is zero-based. With key "AB" and key_cursor 1, three
    // bytes are XORed with A, B, A, and key_cursor ends at 2.
    int cursor = in.key_cursor - ByteSource::KEY_FIRST;
    for (uint32_t i = 0; i < n; i++) {
        if (key[cursor] == '\0') cursor = 0;
        p[i] ^= static_cast<uint8_t>(key[cursor++]);
    }
    in.key_cursor = cursor + ByteSource::KEY_FIRST;
}

}  // namespace

void unscramble_input(ByteSource& in) {
    if (in.key_cursor == ByteSource::KEY_INACTIVE || in.available <= 0) return;
    uint32_t n = static_cast<uint32_t>(in.available);
    // Only the member's share of the block is unscrambled; bytes past the budget belong to the
    // next header and stay as read.
    if (in.member_budget < n) n = in.member_budget;
    unscramble(in, in.input_buffer + in.read_pos, n);
}

long read_member_block(ByteSource& in, uint8_t* destination, uint32_t count) {
    // Capping at the budget keeps the next header's bytes out of destination.
    if (count > in.member_budget) count = in.member_budget;
    long got = dos.read_file(run.archive_handle, destination, count);
    if (got <= 0) {
        in.available = -1;
        return END_OF_DATA;
    }
    in.member_budget -= static_cast<uint32_t>(got);
    if (in.key_cursor != ByteSource::KEY_INACTIVE) unscramble(in, destination, static_cast<uint32_t>(got));
    return got;
}

int next_archive_byte(ByteSource& in) {
    // The decrement takes this byte's place first; after a refill returning 512, the second
    // decrement leaves 511 for the byte at position 0.
    if (--in.available < 0) {
        if (refill_input(in) == END_OF_DATA) return END_OF_DATA;
        in.available--;
    }
    return in.input_buffer[in.read_pos++];
}

int next_member_byte(ByteSource& in) {
    for (;;) {
        // The budget is checked before the buffer, so a finished member never triggers a read of
        // the following header's bytes.
        if (in.member_budget == 0) return END_OF_DATA;
        if (--in.available >= 0) {
            in.member_budget--;
            return in.input_buffer[in.read_pos++];
        }
        if (refill_input(in) == END_OF_DATA) return END_OF_DATA;
    }
}

bool read_archive_bytes(ByteSource& in, uint8_t* destination, int count) {
    for (int i = 0; i < count; i++) {
        int b = next_archive_byte(in);
        if (b == END_OF_DATA) return false;
        destination[i] = static_cast<uint8_t>(b);
    }
    return true;
}

bool read_member_bytes(ByteSource& in, uint8_t* destination, int count) {
    for (int i = 0; i < count; i++) {
        int b = next_archive_byte(in);
        if (b == END_OF_DATA) return false;
        destination[i] = static_cast<uint8_t>(b);
        in.member_budget--;
    }
    return true;
}

}  // namespace morva
