// Table storage shared by the squeeze and LZW decoders, which never run at
// the same time.
#pragma once

#include <cstdint>

namespace morva {

constexpr int SQUEEZE_NODES = 256;
constexpr int LZW_TABLE_SIZE = 8192;

struct SqueezeEntry {
    uint16_t symbol;  // 0xFFFF: the 8 bits lead to the inner node 'node'
    uint8_t node;
    uint8_t length;
};

struct SqueezeTables {
    int16_t tree[SQUEEZE_NODES][2];
    SqueezeEntry table[256];
};

// The LZW code table: one 32-bit entry per code holding the prefix code
// (bits 0-12), the suffix byte (bits 13-20) and the length of the code's
// string (bits 21-31, saturated at LZW_LENGTH_SATURATED). Knowing the length
// lets a string be written straight into the output buffer from its last
// byte backwards. Squashed members use all 8192 entries; crunched members
// use the first 4096 and the rest of the storage as their string_area, where
// a string waits for the run-length stage. 32 KB in all, as the separate
// prefix, suffix and string tables took.
struct LzwTables {
    uint32_t code_table[LZW_TABLE_SIZE];

    static constexpr int CRUNCHED_ENTRIES = LZW_TABLE_SIZE / 2;
    uint8_t* string_area() { return reinterpret_cast<uint8_t*>(code_table + CRUNCHED_ENTRIES); }
};

constexpr int LZW_STRING_AREA_SIZE = (LZW_TABLE_SIZE - LzwTables::CRUNCHED_ENTRIES) * 4;
constexpr uint32_t LZW_LENGTH_SATURATED = 2047;

union DecoderTables {
    SqueezeTables squeeze;
    LzwTables lzw;
};

extern DecoderTables decoder_tables;

}  // namespace morva
