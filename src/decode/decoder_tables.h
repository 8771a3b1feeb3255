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

struct LzwTables {
    uint16_t prefix_table[LZW_TABLE_SIZE];
    uint8_t suffix_table[LZW_TABLE_SIZE];
    uint8_t string_area[LZW_TABLE_SIZE];
};

union DecoderTables {
    SqueezeTables squeeze;
    LzwTables lzw;
};

extern DecoderTables decoder_tables;

}  // namespace morva
