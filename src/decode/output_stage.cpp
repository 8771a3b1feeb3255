// Output buffer, run-length stage and CRC-16/ARC.
//
// The CRC is folded in once per flushed block, sixteen bytes per step
// ("slicing by 16"): sixteen 256-entry tables, built on first use into
// zero-filled storage so they cost nothing in the program file. The
// result is the same as the bitwise definition.
#include "decode/output_stage.h"

#include "base/arc_format.h"
#include "decode/run_length.h"

namespace morva {

namespace {

constexpr int CRC_SLICES = 16;
uint16_t crc16_table[CRC_SLICES][256];
bool crc16_table_ready = false;

void build_crc16_table() {
    for (int i = 0; i < 256; i++) crc16_table[0][i] = crc16_step(0, static_cast<uint8_t>(i));
    for (int k = 1; k < CRC_SLICES; k++)
        for (int i = 0; i < 256; i++) {
            uint16_t prev = crc16_table[k - 1][i];
            crc16_table[k][i] = static_cast<uint16_t>((prev >> 8) ^ crc16_table[0][prev & 0xFF]);
        }
    crc16_table_ready = true;
}

}  // namespace

uint16_t crc16_update(uint16_t crc, const uint8_t* data, size_t count) {
    if (!crc16_table_ready) build_crc16_table();
    const uint16_t(*t)[256] = crc16_table;
    static_assert(CRC_SLICES == 16, "the step below is written out for 16 bytes");
    // Each byte of a step is advanced through the bytes that follow it in
    // the step by the table of that distance.
    while (count >= CRC_SLICES) {
        uint16_t x = static_cast<uint16_t>(crc ^ (data[0] | data[1] << 8));
        crc = static_cast<uint16_t>(t[15][x & 0xFF] ^ t[14][x >> 8] ^ t[13][data[2]] ^ t[12][data[3]] ^
                                    t[11][data[4]] ^ t[10][data[5]] ^ t[9][data[6]] ^ t[8][data[7]] ^
                                    t[7][data[8]] ^ t[6][data[9]] ^ t[5][data[10]] ^ t[4][data[11]] ^
                                    t[3][data[12]] ^ t[2][data[13]] ^ t[1][data[14]] ^ t[0][data[15]]);
        data += CRC_SLICES;
        count -= CRC_SLICES;
    }
    while (count-- > 0) crc = static_cast<uint16_t>((crc >> 8) ^ t[0][(crc ^ *data++) & 0xFF]);
    return crc;
}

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
    if (n > out.room) {
        n = out.room;
        out.overrun = true;
    }
    out.room -= n;
    out.running_crc = crc16_update(out.running_crc, buffer, n);
    out.last_flushed_byte() = buffer[out.out_pos - 1];
    out.out_pos = 0;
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
        out.out_pos = static_cast<int>(expand_run(buffer + out.out_pos, b) - buffer);
        if (out.out_pos >= out.flush_limit) flush_output(out);
    } else if (b == RUN_MARKER) {
        out.rle_pending = 1;
    } else {
        put_raw(out, b);
    }
}

}  // namespace morva
