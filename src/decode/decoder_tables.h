// Table storage shared by the squeeze and LZW decoders, which never run at
// the same time: the LZW code table here, the squeeze tables in
// decode/squeeze.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/squeeze.h"
#include "platform/sizes.h"

namespace morva {

constexpr int LZW_TABLE_SIZE = 8192;

// The LZW code table, three parallel arrays indexed by code. 'tail' holds
// the last bytes of the code's string (8, or 4 where the host's sizes say
// so) as a little-endian word ends with them, its last byte in the top
// byte; below a shorter string the low bytes are left over from its
// prefixes. An entry's word is its prefix's shifted down a byte with the
// new byte on top, so defining one takes no walk, a string that fits the
// word is output from one load, and the top byte is the suffix byte of the
// plain chain walk. 'prefix' is the code of the string
// without its last byte; 'length' the string's length, with
// LZW_MARKER_FLAG added in crunched members when the string holds the
// run-length marker. Knowing the length lets a string be written straight
// into the output buffer from its end backwards. Squashed members use all
// 8192 codes; crunched members use the first 4096 and the second half of
// the prefix array (8 KB, twice their longest string) as their
// string_area, where a string waits for the run-length stage.
struct LzwTables {
    LzwTailWord tail[LZW_TABLE_SIZE];
    uint16_t prefix[LZW_TABLE_SIZE];
    uint16_t length[LZW_TABLE_SIZE];

    static constexpr int CRUNCHED_ENTRIES = LZW_TABLE_SIZE / 2;
};

// The longest string of a squashed member (a chain through every code),
// and of a crunched one.
constexpr unsigned LZW_LONGEST_STRING = LZW_TABLE_SIZE - 1;
constexpr unsigned LZW_LONGEST_CRUNCHED_STRING = LzwTables::CRUNCHED_ENTRIES - 1;
// Above any string's length.
constexpr unsigned LZW_MARKER_FLAG = 0x8000;
static_assert(LZW_MARKER_FLAG > LZW_LONGEST_STRING, "the flag is apart from every length");
static_assert(sizeof(LzwTables) == size_t{LZW_TABLE_SIZE} * (sizeof(LzwTailWord) + 4),
              "the LZW tables keep to 96 KB, or 64 KB with a 4-byte tail word");

union DecoderTables {
    SqueezeTables squeeze;
    LzwTables lzw;
};

extern MORVA_TABLE DecoderTables decoder_tables;

// The crunched members' string area (see LzwTables).
inline MORVA_TABLE uint8_t* lzw_string_area() {
    return reinterpret_cast<MORVA_TABLE uint8_t*>(decoder_tables.lzw.prefix + LzwTables::CRUNCHED_ENTRIES);
}

}  // namespace morva
