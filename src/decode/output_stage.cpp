// Output buffer and run-length stage: blocks are folded into the member's
// CRC (decode/crc16.h) and handed to write_output as they fill.
#include "decode/output_stage.h"

#include "base/arc_format.h"
#include "decode/crc16.h"
#include "decode/run_length.h"

namespace morva {

OutputStage output_stage;

void reset_decode_state() { output_stage = OutputStage{}; }

void begin_member_output(OutputStage& out, uint32_t size) {
    out.rle_pending = 0;
    out.out_pos = 0;
    out.room = size;
    out.overrun = false;
}

void flush_output(OutputStage& out) {
    uint8_t* buffer = out.out_buffer();
    uint32_t n = static_cast<uint32_t>(out.out_pos);
    if (n == 0) return;
    // A block larger than what the member may still deliver is cut to that remainder, e.g. room
    // 100 with 300 decoded bytes writes 100 and flags the overrun.
    if (n > out.room) {
        n = out.room;
        out.overrun = true;
    }
    out.room -= n;
    out.running_crc = crc16_update(out.running_crc, buffer, n);
    // This stores the last decoded byte, even one cut off, so expand_run's read of the byte before
    // out_pos still finds it after the flush.
    out.last_flushed_byte() = buffer[out.out_pos - 1];
    out.out_pos = 0;
    // Once room is used up, n is 0 and nothing is written.
    if (n != 0) write_output(buffer, static_cast<int>(n));
}

void put_raw(OutputStage& out, uint8_t b) {
    out.out_buffer()[out.out_pos++] = b;
    if (out.out_pos >= out.flush_limit) flush_output(out);
}

void put_rle(OutputStage& out, uint8_t b) {
    if (out.rle_pending) {
        out.rle_pending = 0;
        uint8_t* buffer = out.out_buffer();
        // The count repeats the byte before out_pos: 5 adds four copies. The write may pass
        // flush_limit by up to 254 bytes into the overflow room.
        out.out_pos = static_cast<int>(expand_run(buffer + out.out_pos, b) - buffer);
        if (out.out_pos >= out.flush_limit) flush_output(out);
    } else if (b == RUN_MARKER) {
        out.rle_pending = 1;
    } else {
        put_raw(out, b);
    }
}

}  // namespace morva
