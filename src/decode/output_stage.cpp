// Output buffer, run-length stage and CRC-16/ARC.
//
// The CRC is folded in once per flushed block with a 256-entry table built
// at compile time; it gives the same values as the bitwise definition.
#include "decode/output_stage.h"

#include <cstring>

#include "decode/output_target.h"

namespace morva {

OutputStage output_stage;

namespace {

constexpr uint16_t crc16_entry(uint8_t index) {
    uint16_t crc = index;
    for (int bit = 0; bit < 8; bit++) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    return crc;
}

struct Crc16Table {
    uint16_t entry[256];
    constexpr Crc16Table() : entry() {
        for (int i = 0; i < 256; i++) entry[i] = crc16_entry(static_cast<uint8_t>(i));
    }
};

constexpr Crc16Table CRC16_TABLE;

}  // namespace

uint16_t crc16_update(uint16_t crc, const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; i++) crc = (crc >> 8) ^ CRC16_TABLE.entry[(crc ^ data[i]) & 0xFF];
    return crc;
}

void begin_member_output() {
    output_stage.rle_pending = 0;
    output_stage.out_pos = 0;
}

void flush_output() {
    OutputStage& o = output_stage;
    uint8_t* buffer = o.out_buffer();
    o.running_crc = crc16_update(o.running_crc, buffer, static_cast<size_t>(o.out_pos));
    if (o.out_pos == 0) return;
    o.last_flushed_byte() = buffer[o.out_pos - 1];
    int n = o.out_pos;
    o.out_pos = 0;
    write_output(buffer, n);
}

void put_raw(uint8_t b) {
    OutputStage& o = output_stage;
    o.out_buffer()[o.out_pos++] = b;
    if (o.out_pos >= o.flush_limit) flush_output();
}

void put_rle(uint8_t b) {
    OutputStage& o = output_stage;
    if (o.rle_pending) {
        o.rle_pending = 0;
        if (b == 0) {
            put_raw(RLE_MARKER);
        } else if (b >= 2) {
            uint8_t* buffer = o.out_buffer();
            std::memset(buffer + o.out_pos, buffer[o.out_pos - 1], b - 1u);
            o.out_pos += b - 1;
            if (o.out_pos >= o.flush_limit) flush_output();
        }
    } else if (b == RLE_MARKER) {
        o.rle_pending = 1;
    } else {
        put_raw(b);
    }
}

}  // namespace morva
