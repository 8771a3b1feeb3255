// Table storage shared by the squeeze and LZW decoders, which never run at
// the same time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sizes.h"

namespace morva {

constexpr int SQUEEZE_NODES = 256;
constexpr int LZW_TABLE_SIZE = 8192;

// The squeeze decoder's lookup table is indexed by the next bits of the code
// stream (the next bit in bit 0), SQUEEZE_MIN_TABLE_BITS to
// SQUEEZE_TABLE_BITS of them as the member's size decides. An entry says
// what those bits begin with (its kind):
//   SQUEEZE_ONE         one byte, 'first';
//   SQUEEZE_TWO         two bytes, 'first' and 'second';
//   SQUEEZE_MARKER      the run marker, which the run-length stage sees alone;
//   SQUEEZE_END_SYMBOL  the end symbol;
//   SQUEEZE_LONG        a code longer than the table's width: the bits lead
//                       to the inner node 'first', where a walk down the
//                       tree goes on.
// 'length' is the bits of all the entry's codes, a byte of its own because
// the decoding loop shifts by it straight from the load; 'info' holds the
// kind and the bits of the first code.
constexpr int SQUEEZE_TABLE_BITS = 12;
constexpr int SQUEEZE_MIN_TABLE_BITS = 8;
constexpr int SQUEEZE_TABLE_SIZE = 1 << SQUEEZE_TABLE_BITS;

enum SqueezeKind : uint8_t { SQUEEZE_ONE = 1, SQUEEZE_TWO = 2, SQUEEZE_MARKER, SQUEEZE_END_SYMBOL, SQUEEZE_LONG };

struct SqueezeEntry {
    uint8_t first;
    uint8_t second;
    uint8_t info;    // the kind in bits 0-2, the first code's bits above
    uint8_t length;  // the bits of all the entry's codes

    static constexpr uint8_t make_info(uint8_t kind, int first_length) {
        return static_cast<uint8_t>(kind | first_length << 3);
    }
    unsigned kind() const { return info & 7u; }
    int first_length() const { return info >> 3; }
};

// An entry read from or written to the table. Where the tables are in a
// segment of their own (MS-DOS), C++ neither copies nor assigns class
// objects there: the entry travels as one 32-bit word.
static_assert(sizeof(SqueezeEntry) == 4, "an entry is one 32-bit word");
inline SqueezeEntry load_entry(const MORVA_TABLE SqueezeEntry* p) {
    typedef uint32_t __attribute__((may_alias)) EntryWord;
    const uint32_t word = *reinterpret_cast<const MORVA_TABLE EntryWord*>(p);
    SqueezeEntry e;
    __builtin_memcpy(&e, &word, sizeof e);
    return e;
}
inline void store_entry(MORVA_TABLE SqueezeEntry* p, SqueezeEntry e) {
    typedef uint32_t __attribute__((may_alias)) EntryWord;
    uint32_t word;
    __builtin_memcpy(&word, &e, sizeof e);
    *reinterpret_cast<MORVA_TABLE EntryWord*>(p) = word;
}

// The table first: the decoding loop indexes it from the tables' base with
// no offset to add.
struct SqueezeTables {
    SqueezeEntry table[SQUEEZE_TABLE_SIZE];
    int16_t tree[SQUEEZE_NODES][2];
};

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
