// Member decoding: budget and password set up, decoder chosen by method,
// final flush and the CRC verdict.
#include "decode/dispatch.h"

#include <cstring>

#include "archive/byte_source.h"
#include "archive/walk.h"
#include "decode/lzw.h"
#include "decode/output_stage.h"
#include "decode/squeeze.h"
#include "driver/messages.h"
#include "driver/run_state.h"

namespace morva {

namespace {

// The member's bytes now in the input buffer, at most 'room': the span a
// copy loop may take in one step. Refills as next_member_byte would; 0
// when the member or the archive data have ended.
uint32_t member_span(uint32_t room) {
    ByteSource& s = byte_source;
    for (;;) {
        if (s.member_budget == 0) return 0;
        if (s.available > 0) {
            uint32_t n = static_cast<uint32_t>(s.available);
            if (n > s.member_budget) n = s.member_budget;
            return n < room ? n : room;
        }
        if (refill_input() == END_OF_DATA) return 0;
    }
}

void take_span(uint32_t n) {
    byte_source.read_pos += static_cast<int>(n);
    byte_source.available -= static_cast<int>(n);
    byte_source.member_budget -= n;
}

// Methods 5 and 6 (the older crunched forms) have no decoder. Their data are
// passed over so that the walk goes on at the next header instead of
// scanning the member's data for header marks; the verdict reports them.
void pass_over_member() {
    uint32_t n;
    while ((n = member_span(UINT32_MAX)) != 0) take_span(n);
}

}  // namespace

// Both copies move whole spans between the buffers instead of a byte at a
// time; the bytes, the flushes and the CRC are the same.
void copy_stored() {
    OutputStage& o = output_stage;
    uint32_t n;
    while ((n = member_span(static_cast<uint32_t>(o.flush_limit - o.out_pos))) != 0) {
        std::memcpy(o.out_buffer() + o.out_pos, byte_source.input_buffer + byte_source.read_pos, n);
        take_span(n);
        o.out_pos += static_cast<int>(n);
        if (o.out_pos >= o.flush_limit) flush_output();
    }
}

void copy_packed() {
    OutputStage& o = output_stage;
    uint32_t n;
    while ((n = member_span(static_cast<uint32_t>(o.flush_limit - o.out_pos))) != 0) {
        const uint8_t* in = byte_source.input_buffer + byte_source.read_pos;
        if (o.rle_pending == 0 && in[0] != RLE_MARKER) {
            // Literal bytes up to the next marker go straight through.
            const void* marker = std::memchr(in, RLE_MARKER, n);
            if (marker != nullptr) n = static_cast<uint32_t>(static_cast<const uint8_t*>(marker) - in);
            std::memcpy(o.out_buffer() + o.out_pos, in, n);
            take_span(n);
            o.out_pos += static_cast<int>(n);
            if (o.out_pos >= o.flush_limit) flush_output();
        } else {
            take_span(1);
            put_rle(in[0]);
        }
    }
}

int decode_member() {
    const MemberHeader& h = member_header;
    output_stage.running_crc = 0;
    byte_source.member_budget = h.compressed_size;
    if (h.compressed_size != 0) {
        begin_member_output();
        if (run.password) byte_source.key_cursor = ByteSource::KEY_FIRST;
        unscramble_input();
        switch (h.method) {
        case 2:
            copy_stored();
            break;
        case 3:
            copy_packed();
            break;
        case 4:
            if (!squeeze_decode()) {
                byte_source.key_cursor = ByteSource::KEY_INACTIVE;
                return 0;
            }
            break;
        case 8:
            decode_lzw(12);
            break;
        case 9:
            decode_lzw(13);
            break;
        default:
            pass_over_member();
            break;
        }
        flush_output();
        byte_source.key_cursor = ByteSource::KEY_INACTIVE;
    }
    if (h.crc != output_stage.running_crc) {
        print_text("MORVA:  Warning!  file ");
        print_shown(h.name);
        print_line(" fails CRC check.");
        run.exit_status = 1;
    } else if (run.test) {
        print_line("Ok");
    }
    return 1;
}

}  // namespace morva
