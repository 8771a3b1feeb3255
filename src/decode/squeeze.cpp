// Squeezed members (method 4): a Huffman code whose decode tree leads the
// member's data, followed by the run-length stage.
//
// The tree is turned into a 256-entry table that decodes any code of up to
// 8 bits with one lookup; a longer code finishes with a walk down the tree
// from the node the table reached. Code bits are taken straight from the
// input buffer into a 64-bit window, eight bytes at a time where the buffer
// allows, and only ever from the member's own data: beyond them the window
// simply runs dry. A code that would need a bit the member does not hold
// ends the decoding like the end symbol, and the CRC verdict judges the
// result. So the decoder never takes a byte of the next header, there is
// nothing to hand back, and whatever of the member it did not take (stray
// bytes after an early end code) is passed over here. The byte source and
// archive_cursor are left exactly at the next header.
//
// The tree is read as stored but made safe on the way in: a child that names
// a node this member did not supply, or a leaf above the end symbol, becomes
// an end leaf. Node indices therefore stay below the node count, and every
// walk step consumes a bit, so even a cyclic tree ends with the member's data.
#include "decode/squeeze.h"

#include <cstring>

#include "archive/byte_source.h"
#include "archive/walk.h"
#include "decode/decoder_tables.h"
#include "decode/output_stage.h"
#include "decode/output_target.h"
#include "driver/messages.h"
#include "driver/run_state.h"

namespace morva {

namespace {

// The end symbol as a stored child: the complement of 256.
constexpr int16_t END_LEAF = ~SQUEEZE_END;
constexpr uint16_t LONG_CODE = 0xFFFF;

// Code bits of the current member, taken from the byte source's buffer
// within the member's budget.
//
// 'window' holds 'bit_count' unconsumed bits, the next one in bit 0. Bits
// above bit_count may hold copies of the next input bits (the eight-byte
// load takes more than it counts); they are always the true next bits of the
// member, so a later load ORs the same values over them.
struct CodeReader {
    const uint8_t* next;   // next byte of the segment
    const uint8_t* end;    // end of the segment: the buffer's end or the member's
    const uint8_t* start;  // where the segment began
    uint64_t window;
    int bit_count;
    bool dry;              // no member byte is left to take

    // The member's bytes from read_pos on: the smaller of the buffer's
    // unread bytes and the member's budget.
    void begin_segment() {
        ByteSource& s = byte_source;
        uint32_t take = s.available > 0 ? static_cast<uint32_t>(s.available) : 0;
        if (s.member_budget < take) take = s.member_budget;
        start = next = s.input_buffer + s.read_pos;
        end = next + take;
    }

    // Charges the bytes taken from the segment to the byte source and the
    // budget; a refill needs the budget right to unscramble only this
    // member's bytes.
    void settle_segment() {
        ByteSource& s = byte_source;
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
        if (byte_source.member_budget == 0 || refill_input() == END_OF_DATA) {
            dry = true;
            return false;
        }
        begin_segment();
        return true;
    }

    // Tops the window up to 56 bits or more, or as far as the member goes.
    void fill() {
        if (end - next >= 8) {
            uint64_t word = 0;
            for (int i = 7; i >= 0; i--) word = word << 8 | next[i];
            window |= word << bit_count;
            next += (63 - bit_count) >> 3;
            bit_count |= 56;
            return;
        }
        while (bit_count <= 56) {
            if (next == end && (dry || !next_segment())) return;
            window |= static_cast<uint64_t>(*next++) << bit_count;
            bit_count += 8;
        }
    }

    void consume(int n) {
        window >>= n;
        bit_count -= n;
    }
};

// Reads N nodes of two little-endian words, mending children that would
// lead outside the supplied nodes or to a symbol above the end symbol.
void read_tree(int node_count) {
    int16_t (*tree)[2] = decoder_tables.squeeze.tree;
    uint8_t* raw = reinterpret_cast<uint8_t*>(tree);
    read_member_bytes(raw, 4 * node_count);
    for (int i = 0; i < 2 * node_count; i++) {
        int16_t child = static_cast<int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
        if (child >= node_count || child < END_LEAF) child = END_LEAF;
        tree[i / 2][i % 2] = child;
    }
}

void abandon_member() {
    MemberHeader& h = member_header;
    report_error(h.name, " has an invalid decode tree.");
    h.compressed_size -= 2;
    skip_member_data();
    if (run.run_mode == RunMode::EXTRACT) discard_output();
    run.exit_status = 1;
    byte_source.key_cursor = ByteSource::KEY_INACTIVE;
}

// Leaves the byte source at the next header: passes over the member bytes
// that were not taken, or seeks back to the header when the tree ran past
// the member's end (its budget then reads as a wrapped, huge count).
void leave_member(uint32_t untaken) {
    if (untaken == 0) return;
    MemberHeader& h = member_header;
    uint32_t size = h.compressed_size;
    h.compressed_size = untaken;
    skip_member_data();
    h.compressed_size = size;
}

// The decoding loop proper: codes to the run-length stage and the output
// buffer until the end symbol or the end of the member's code bits.
__attribute__((hot)) void decode_codes(CodeReader& in) {
    const SqueezeEntry* table = decoder_tables.squeeze.table;
    const int16_t (*tree)[2] = decoder_tables.squeeze.tree;
    OutputStage& o = output_stage;
    uint8_t* const buffer = o.out_buffer();
    uint8_t* const limit = buffer + o.flush_limit;
    uint8_t* out = buffer + o.out_pos;
    uint8_t pending = o.rle_pending;

    for (;;) {
        if (in.bit_count < 16) in.fill();
        SqueezeEntry e = table[in.window & 0xFF];
        unsigned symbol = e.symbol;
        if (symbol < SQUEEZE_END && e.length <= in.bit_count) {
            in.consume(e.length);
        } else if (symbol == LONG_CODE && in.bit_count >= 8) {
            in.consume(8);
            int node = e.node;
            for (;;) {
                if (in.bit_count == 0) {
                    in.fill();
                    if (in.bit_count == 0) goto done;
                }
                int child = tree[node][in.window & 1];
                in.consume(1);
                if (child < 0) {
                    symbol = static_cast<unsigned>(~child);
                    break;
                }
                node = child;
            }
            if (symbol >= SQUEEZE_END) break;
        } else {
            // The end symbol, or a code that runs past the member's data.
            break;
        }

        if (pending) {
            pending = 0;
            if (symbol == 0) {
                *out++ = RLE_MARKER;
            } else if (symbol >= 2) {
                std::memset(out, out[-1], symbol - 1);
                out += symbol - 1;
            }
        } else if (symbol == RLE_MARKER) {
            pending = 1;
            continue;
        } else {
            *out++ = static_cast<uint8_t>(symbol);
        }
        if (out >= limit) {
            o.out_pos = static_cast<int>(out - buffer);
            flush_output();
            out = buffer;
        }
    }
done:
    o.out_pos = static_cast<int>(out - buffer);
    o.rle_pending = pending;
}

}  // namespace

void build_squeeze_table() {
    const int16_t (*tree)[2] = decoder_tables.squeeze.tree;
    SqueezeEntry* table = decoder_tables.squeeze.table;
    for (int x = 0; x < 256; x++) {
        SqueezeEntry& e = table[x];
        e.symbol = LONG_CODE;
        e.node = 0;
        e.length = 8;
        int node = 0;
        for (int k = 1; k <= 8; k++) {
            int child = tree[node][(x >> (k - 1)) & 1];
            if (child < 0) {
                e.symbol = static_cast<uint16_t>(~child);
                e.length = static_cast<uint8_t>(k);
                break;
            }
            node = child;
            if (k == 8) e.node = static_cast<uint8_t>(node);
        }
    }
}

int squeeze_decode() {
    ByteSource& s = byte_source;
    uint32_t budget_at_start = s.member_budget;

    uint8_t count_bytes[2];
    read_member_bytes(count_bytes, 2);
    int node_count = count_bytes[0] | count_bytes[1] << 8;
    if (node_count > SQUEEZE_NODES) {
        abandon_member();
        return 0;
    }

    int16_t (*tree)[2] = decoder_tables.squeeze.tree;
    tree[0][0] = tree[0][1] = END_LEAF;
    read_tree(node_count);
    build_squeeze_table();

    // A tree that ran past the member's end leaves no code stream, and the
    // budget wrapped: leave_member then seeks back to the next header.
    bool tree_overran = budget_at_start < 2 + 4u * static_cast<uint32_t>(node_count);
    uint32_t wrapped_budget = s.member_budget;
    if (tree_overran) s.member_budget = 0;

    CodeReader in{};
    in.dry = s.member_budget == 0;
    in.begin_segment();
    decode_codes(in);
    in.settle_segment();

    if (tree_overran) s.member_budget = wrapped_budget;
    leave_member(s.member_budget);
    return 1;
}

}  // namespace morva
