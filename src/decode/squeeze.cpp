// Squeezed members: a Huffman code whose decode tree leads the
// member's data, followed by the run-length stage.
//
// The tree becomes a table indexed by the next 8 to 12 code bits, fewer for
// a small member, whose table would cost more to build than it saves. An
// entry gives the one or two bytes whose codes begin those bits, so most
// lookups yield two bytes; a code longer than the table's width finishes
// with a walk down the tree from the node the table reached. The run marker is never paired: it and the
// count after it go through the run-length stage one symbol at a time.
//
// Code bits are taken straight from the input buffer into a 64-bit window,
// eight bytes at a time where the buffer allows, and only ever from the
// member's own data. A code that would need a bit the member does not hold
// ends the decoding like the end symbol, and the CRC verdict judges the
// result. So the decoder never takes a byte of the next header and has
// nothing to hand back; whatever of the member it did not take (bytes after
// an early end code) is passed over here. The byte source is left exactly
// at the next header.
//
// The tree is made safe as it is read: a child that names a node this member
// did not supply, or a leaf above the end symbol, becomes an end leaf. Node
// indices therefore stay below the node count, and every step of a walk
// consumes a bit, so even a cyclic tree ends with the member's data.
#include "decode/squeeze.h"

#include <bit>
#include <cstring>

#include "archive/member_header.h"
#include "base/arc_format.h"
#include "base/le.h"
#include "decode/decoder_tables.h"
#include "decode/run_length.h"

namespace morva {

namespace {

// The end symbol as a stored child: the complement of 256.
constexpr int16_t END_LEAF = ~SQUEEZE_END;
// Enough bits in the window for any entry of the table, taken before each
// lookup: one refill serves several lookups.
constexpr int REFILL_BELOW = 2 * SQUEEZE_TABLE_BITS;

// Code bits of the current member, taken from the byte source's buffer
// within the member's budget.
//
// 'window' holds 'bit_count' unconsumed bits, the next one in bit 0. Bits
// above bit_count may hold copies of the next input bits (the eight-byte
// load takes more than it counts); they are always the true next bits of the
// member, so a later load ORs the same values over them.
struct CodeReader {
    ByteSource* source;
    const uint8_t* next;   // next byte of the segment
    const uint8_t* end;    // end of the segment: the buffer's end or the member's
    const uint8_t* start;  // where the segment began
    uint64_t window;
    int bit_count;
    bool dry;              // no member byte is left to take

    // The member's bytes from read_pos on: the smaller of the buffer's
    // unread bytes and the member's budget.
    void begin_segment() {
        ByteSource& s = *source;
        uint32_t take = s.available > 0 ? static_cast<uint32_t>(s.available) : 0;
        if (s.member_budget < take) take = s.member_budget;
        start = next = s.input_buffer + s.read_pos;
        end = next + take;
    }

    // Charges the bytes taken from the segment to the byte source and the
    // budget; a refill needs the budget right to unscramble only this
    // member's bytes.
    void settle_segment() {
        ByteSource& s = *source;
        int used = static_cast<int>(next - start);
        s.read_pos += used;
        s.available -= used;
        s.member_budget -= static_cast<uint32_t>(used);
        start = next;
    }

    // Moves to the member's bytes in the next buffer. False when the
    // member's data, or the archive's, are used up.
    bool next_segment() {
        settle_segment();
        if (source->member_budget == 0 || refill_input(*source) == END_OF_DATA) {
            dry = true;
            return false;
        }
        begin_segment();
        return true;
    }

    // Tops the window up byte by byte to more than 56 bits, or as far as
    // the member goes; used near a segment's end, where an eight-byte load
    // could reach past the member. Out of line: inlined at each of the
    // loop's refills, this rare path took about 700 bytes.
    [[gnu::noinline]] void fill_bytewise() {
        while (bit_count <= 56) {
            if (next == end && (dry || !next_segment())) return;
            window |= static_cast<uint64_t>(*next++) << bit_count;
            bit_count += 8;
        }
    }
};

// Static like the rest of the decoder's state; the decoding loop keeps its
// own copies of the window and positions in locals.
CodeReader code_reader;

// Reads N nodes of two little-endian words, mending children that would
// lead outside the supplied nodes or to a symbol above the end symbol.
// False when the file ends first.
bool read_tree(ByteSource& in, int node_count) {
    auto tree = decoder_tables.squeeze.tree;
    for (int i = 0; i < node_count; i++) {
        uint8_t raw[4];
        if (!read_member_bytes(in, raw, 4)) return false;
        for (int k = 0; k < 2; k++) {
            int16_t child = static_cast<int16_t>(load_le16(raw + 2 * k));
            if (child >= node_count || child < END_LEAF) child = END_LEAF;
            tree[i][k] = child;
        }
    }
    return true;
}

// Leaves the byte source at the next header: passes over the member bytes
// that were not taken, or seeks back to the header when the tree ran past
// the member's end (its budget then reads as a wrapped, huge count).
void leave_member(ByteSource& in, uint32_t untaken) {
    if (untaken != 0) skip_member_data(in, untaken);
}

// The decoding loop: codes through the run-length stage into the output
// buffer until the end symbol, the end of the member's code bits or an
// overrun of the member's size. The bit
// window and both positions live in locals; the reader is brought up to
// date only around a refill that needs it. Inlined into its one caller, so
// that the stub's build binds the output stage as a constant (measured: 5
// to 7 % fewer instructions than a call).
__attribute__((hot, always_inline)) inline void decode_codes(OutputStage& o, int table_bits) {
    CodeReader& in = code_reader;
    // Table and tree through one base: in position-independent code each
    // address of its own would hold a register, and the loop has none to
    // spare once the mask takes one.
    const auto& tables = decoder_tables.squeeze;
    uint8_t* const buffer = o.out_buffer();
    uint8_t* const limit = buffer + o.flush_limit;
    uint8_t* out = buffer + o.out_pos;
    uint8_t pending = o.rle_pending;

    uint64_t window = in.window;
    int bit_count = in.bit_count;
    const uint8_t* next = in.next;
    const uint8_t* end = in.end;
    const uint64_t mask = (uint64_t{1} << table_bits) - 1;

    auto fill = [&]() __attribute__((always_inline)) {
        if (end - next >= 8) {
            window |= load_le64(next) << bit_count;
            next += (63 - bit_count) >> 3;
            bit_count |= 56;
            return;
        }
        in.window = window;
        in.bit_count = bit_count;
        in.next = next;
        in.fill_bytewise();
        window = in.window;
        bit_count = in.bit_count;
        next = in.next;
        end = in.end;
    };

    // After an overrun the member's code bits are dropped, so that the next
    // symbol ends the loop as the end of the data does; the loop itself
    // tests nothing more.
    auto flush_block = [&]() {
        o.out_pos = static_cast<int>(out - buffer);
        flush_output(o);
        out = buffer;
        if (o.overrun) {
            window = 0;
            bit_count = 0;
            next = end;
            in.dry = true;
        }
    };

    // One symbol: a byte 0 to 255, or -1 for the end symbol and for a code
    // that runs past the member's data.
    auto decode_symbol = [&]() __attribute__((always_inline)) -> int {
        if (bit_count < REFILL_BELOW) fill();
        SqueezeEntry e = load_entry(&tables.table[window & mask]);
        int length = e.first_length();
        unsigned kind = e.kind();
        if (kind == SQUEEZE_END_SYMBOL || length > bit_count) return -1;
        window >>= length;
        bit_count -= length;
        if (kind != SQUEEZE_LONG) return kind == SQUEEZE_MARKER ? RUN_MARKER : e.first;
        int node = e.first;
        for (;;) {
            if (bit_count == 0) {
                fill();
                if (bit_count == 0) return -1;
            }
            int child = tables.tree[node][window & 1];
            window >>= 1;
            bit_count--;
            if (child < 0) return child == END_LEAF ? -1 : ~child;
            node = child;
        }
    };

    for (;;) {
        if (!pending) {
            // The common case: one or two plain bytes (the build sets every
            // entry, so no kind is 0). The window holds a whole entry's
            // codes unless the member is about to end, which is tested only
            // when the window is refilled. The second byte is stored either
            // way; the overflow room past the limit takes it.
            if (bit_count >= REFILL_BELOW || (fill(), bit_count >= SQUEEZE_TABLE_BITS)) {
                EntryView e = view_entry(&tables.table[window & mask]);
                const unsigned kind = e.kind();
                if (kind <= SQUEEZE_TWO) {
                    std::memcpy(out, &e.first, 2);
                    out += kind;
                    window >>= e.length;
                    bit_count -= e.length;
                    if (out >= limit) flush_block();
                    continue;
                }
            }
            int symbol = decode_symbol();
            if (symbol < 0) break;
            if (symbol != RUN_MARKER) {
                *out++ = static_cast<uint8_t>(symbol);
                if (out >= limit) flush_block();
                continue;
            }
        }
        // A run marker has been taken: the next symbol is its count.
        pending = 1;
        int count = decode_symbol();
        if (count < 0) break;
        pending = 0;
        out = expand_run(out, static_cast<unsigned>(count));
        if (out >= limit) flush_block();
    }
    in.window = window;
    in.bit_count = bit_count;
    in.next = next;
    o.out_pos = static_cast<int>(out - buffer);
    o.rle_pending = pending;
}

void set_entries(uint32_t path, int depth, SqueezeEntry entry, uint32_t size) {
    auto table = decoder_tables.squeeze.table;
    for (uint32_t index = path; index < size; index += 1u << depth) store_entry(&table[index], entry);
}

// Two passes. First, a walk from the root to the table's depth gives every
// entry the one symbol its bits begin with (each leaf above that depth fills
// all entries that share its path). Then, from the highest index down, an
// entry of a plain byte whose remaining bits hold a whole second plain byte
// becomes a pair; the entry for the remaining bits has a lower index and is
// still a single one when it is read.
void build_squeeze_table(int bits) {
    uint32_t size = 1u << bits;
    auto tree = decoder_tables.squeeze.tree;
    auto table = decoder_tables.squeeze.table;

    struct Visit {
        int node;
        int depth;
        uint32_t path;
    };
    // Depth first, so at most one pending sibling per level.
    Visit stack[SQUEEZE_TABLE_BITS + 2];
    int top = 0;
    stack[top++] = {0, 0, 0};
    while (top > 0) {
        Visit v = stack[--top];
        for (int bit = 0; bit < 2; bit++) {
            int child = tree[v.node][bit];
            uint32_t path = v.path | static_cast<uint32_t>(bit) << v.depth;
            int depth = v.depth + 1;
            if (child < 0) {
                int symbol = ~child;
                uint8_t kind = symbol == SQUEEZE_END  ? SQUEEZE_END_SYMBOL
                               : symbol == RUN_MARKER ? SQUEEZE_MARKER
                                                      : SQUEEZE_ONE;
                set_entries(path, depth, {static_cast<uint8_t>(symbol), 0, SqueezeEntry::make_info(kind, depth),
                                          static_cast<uint8_t>(depth)}, size);
            } else if (depth == bits) {
                store_entry(&table[path], {static_cast<uint8_t>(child), 0, SqueezeEntry::make_info(SQUEEZE_LONG, depth),
                                           static_cast<uint8_t>(depth)});
            } else {
                stack[top++] = {child, depth, path};
            }
        }
    }

    for (int index = static_cast<int>(size) - 1; index >= 0; index--) {
        SqueezeEntry e = load_entry(&table[index]);
        if (e.kind() != SQUEEZE_ONE) continue;
        int first_length = e.length;
        const SqueezeEntry rest = load_entry(&table[index >> first_length]);
        int rest_length = rest.length;
        if (rest.kind() == SQUEEZE_ONE && first_length + rest_length <= bits) {
            e.second = rest.first;
            e.info = SqueezeEntry::make_info(SQUEEZE_TWO, first_length);
            e.length = static_cast<uint8_t>(first_length + rest_length);
            store_entry(&table[index], e);
        }
    }
}

// The table's width for a member whose codes take 'code_bytes'. An entry
// costs about as much to build as a lookup to decode, so a member gets at
// most one entry per 64 bits of its codes (measured on 1,000 C headers of
// about 9 KB, against 12 bits throughout: 31 % fewer instructions). Below
// SQUEEZE_MIN_TABLE_BITS the walks of the long codes cost more than the
// smaller table saves.
int table_bits_for(uint32_t code_bytes) {
    int bits = std::bit_width(code_bytes) - 4;
    if (bits < SQUEEZE_MIN_TABLE_BITS) return SQUEEZE_MIN_TABLE_BITS;
    return bits < SQUEEZE_TABLE_BITS ? bits : SQUEEZE_TABLE_BITS;
}

}  // namespace

DecodeResult decode_squeezed(ByteSource& s, OutputStage& out) {
    uint32_t budget_at_start = s.member_budget;

    uint8_t count_bytes[2];
    if (!read_member_bytes(s, count_bytes, 2)) return DecodeResult::ARCHIVE_ENDED;
    int node_count = load_le16(count_bytes);
    if (node_count > SQUEEZE_NODES) {
        skip_member_data(s, s.member_budget);
        return DecodeResult::BAD_TREE;
    }

    auto tree = decoder_tables.squeeze.tree;
    tree[0][0] = tree[0][1] = END_LEAF;
    if (!read_tree(s, node_count)) return DecodeResult::ARCHIVE_ENDED;

    // A tree that ran past the member's end leaves no code stream, and the
    // budget wrapped: leave_member then seeks back to the next header.
    bool tree_overran = budget_at_start < 2 + 4u * static_cast<uint32_t>(node_count);
    uint32_t wrapped_budget = s.member_budget;
    if (tree_overran) s.member_budget = 0;

    int table_bits = table_bits_for(s.member_budget);
    build_squeeze_table(table_bits);

    CodeReader& in = code_reader;
    in = CodeReader{};
    in.source = &s;
    in.dry = s.member_budget == 0;
    in.begin_segment();
    decode_codes(out, table_bits);
    in.settle_segment();

    if (tree_overran) s.member_budget = wrapped_budget;
    leave_member(s, s.member_budget);
    s.member_budget = 0;
    return DecodeResult::DECODED;
}

}  // namespace morva
