// Squeezed members: a Huffman code with the tree in the data, followed by
// the run-length stage.
#pragma once

#include <cstdint>

#include "archive/byte_source.h"
#include "decode/decode_result.h"
#include "decode/output_stage.h"
#include "platform/sizes.h"

namespace morva {

constexpr int SQUEEZE_END = 256;

// DECODED, BAD_TREE or ARCHIVE_ENDED; leaves 'in' at the next header
// except after ARCHIVE_ENDED.
DecodeResult decode_squeezed(ByteSource& in, OutputStage& out);

// ---- The decoder's tables, in the storage it shares with the LZW decoder
// (decode/decoder_tables.h).

// The most nodes a tree may have; a member that claims more is BAD_TREE.
constexpr int SQUEEZE_NODES = 256;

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
// objects there: the entry travels as one 32-bit word. Elsewhere it is a
// plain access, so the decoding loop loads just the bytes it reads.
static_assert(sizeof(SqueezeEntry) == 4, "an entry is one 32-bit word");
inline SqueezeEntry load_entry(const MORVA_TABLE SqueezeEntry* p) {
#ifdef MORVA_FAR_TABLES
    typedef uint32_t __attribute__((may_alias)) EntryWord;
    const uint32_t word = *reinterpret_cast<const MORVA_TABLE EntryWord*>(p);
    SqueezeEntry e;
    __builtin_memcpy(&e, &word, sizeof e);
    return e;
#else
    return *p;
#endif
}
inline void store_entry(MORVA_TABLE SqueezeEntry* p, SqueezeEntry e) {
#ifdef MORVA_FAR_TABLES
    typedef uint32_t __attribute__((may_alias)) EntryWord;
    uint32_t word;
    __builtin_memcpy(&word, &e, sizeof e);
    *reinterpret_cast<MORVA_TABLE EntryWord*>(p) = word;
#else
    *p = e;
#endif
}

// An entry read where the decoding loop takes bytes straight from it: a
// reference into the table, except where the table is in a segment of its
// own and the entry must be copied out first.
#ifdef MORVA_FAR_TABLES
using EntryView = SqueezeEntry;
#else
using EntryView = const SqueezeEntry&;
#endif
inline EntryView view_entry(const MORVA_TABLE SqueezeEntry* p) {
#ifdef MORVA_FAR_TABLES
    return load_entry(p);
#else
    return *p;
#endif
}

// The table first: the decoding loop indexes it from the tables' base with
// no offset to add.
struct SqueezeTables {
    SqueezeEntry table[SQUEEZE_TABLE_SIZE];
    int16_t tree[SQUEEZE_NODES][2];
};

}  // namespace morva
