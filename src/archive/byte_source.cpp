// Buffered archive reading and the ARC password unscrambling.
#include "archive/byte_source.h"

#include "archive/walk.h"
#include "driver/run_state.h"
#include "platform/dos.h"

namespace morva {

ByteSource byte_source;

void empty_input() {
    byte_source.read_pos = 0;
    byte_source.available = 0;
}

int refill_input() {
    ByteSource& s = byte_source;
    s.read_pos = 0;
    long count = dos->read_file(run.archive_handle, s.input_buffer, INPUT_BUFFER_SIZE);
    if (count <= 0) {
        s.available = -1;
        return END_OF_DATA;
    }
    s.available = static_cast<int>(count);
    if (s.key_cursor != ByteSource::KEY_INACTIVE) unscramble_input();
    return s.available;
}

void unscramble_input() {
    ByteSource& s = byte_source;
    if (s.key_cursor == ByteSource::KEY_INACTIVE || s.available <= 0) return;
    uint32_t n = static_cast<uint32_t>(s.available);
    if (s.member_budget < n) n = s.member_budget;
    const char* key = run.key;
    int cursor = s.key_cursor - ByteSource::KEY_FIRST;
    uint8_t* p = s.input_buffer + s.read_pos;
    for (uint32_t i = 0; i < n; i++) {
        if (key[cursor] == '\0') cursor = 0;
        p[i] ^= static_cast<uint8_t>(key[cursor++]);
    }
    s.key_cursor = cursor + ByteSource::KEY_FIRST;
}

int next_archive_byte() {
    ByteSource& s = byte_source;
    if (--s.available < 0) {
        if (refill_input() == END_OF_DATA) return END_OF_DATA;
        s.available--;
    }
    return s.input_buffer[s.read_pos++];
}

int next_member_byte() {
    ByteSource& s = byte_source;
    for (;;) {
        if (s.member_budget == 0) return END_OF_DATA;
        if (--s.available >= 0) {
            s.member_budget--;
            return s.input_buffer[s.read_pos++];
        }
        if (refill_input() == END_OF_DATA) return END_OF_DATA;
    }
}

void read_archive_bytes(uint8_t* destination, int count) {
    for (int i = 0; i < count; i++) {
        int b = next_archive_byte();
        if (b == END_OF_DATA) archive_error();
        destination[i] = static_cast<uint8_t>(b);
    }
}

void read_member_bytes(uint8_t* destination, int count) {
    for (int i = 0; i < count; i++) {
        int b = next_archive_byte();
        if (b == END_OF_DATA) archive_error();
        destination[i] = static_cast<uint8_t>(b);
        byte_source.member_budget--;
    }
}

}  // namespace morva
