// The member reader: a byte-at-a-time decoder for small text members. The
// members it reads are a few hundred kilobytes at most, so it keeps to
// plain loops; the walk's decoders are the fast ones.
#include "decode/member_reader.h"

#include "base/arc_format.h"
#include "base/le.h"

namespace morva {

namespace {

constexpr int SQUEEZE_NODE_LIMIT = 256;
constexpr int16_t END_LEAF = ~256;

int next_raw_byte(MemberReader& r) {
    if (r.available == 0) {
        if (r.budget == 0) return -1;
        const uint32_t want = r.budget < MEMBER_READER_BUFFER_SIZE ? r.budget : MEMBER_READER_BUFFER_SIZE;
        const long n = dos.read_file(r.handle, r.buffer, want);
        if (n <= 0) {
            r.budget = 0;
            return -1;
        }
        r.budget -= static_cast<uint32_t>(n);
        r.read_pos = 0;
        r.available = static_cast<int>(n);
    }
    r.available--;
    return r.buffer[r.read_pos++];
}

// The next symbol of a squeezed member's code: a byte, or -1 for the end
// symbol and for a code the member's data do not finish. Every step down
// the tree takes a bit, so even a cyclic tree ends with the data.
int next_squeezed_symbol(MemberReader& r) {
    int node = 0;
    for (;;) {
        if (r.bit_count == 0) {
            const int b = next_raw_byte(r);
            if (b < 0) return -1;
            r.bits = static_cast<uint32_t>(b);
            r.bit_count = 8;
        }
        const int child = r.tree[node][r.bits & 1];
        r.bits >>= 1;
        r.bit_count--;
        if (child >= 0) {
            node = child;
            continue;
        }
        return child == END_LEAF ? -1 : ~child;
    }
}

int next_symbol(MemberReader& r) {
    return r.method == METHOD_SQUEEZED ? next_squeezed_symbol(r) : next_raw_byte(r);
}

bool read_tree(MemberReader& r) {
    uint8_t raw[4];
    for (int i = 0; i < 2; i++) {
        const int b = next_raw_byte(r);
        if (b < 0) return false;
        raw[i] = static_cast<uint8_t>(b);
    }
    const int node_count = load_le16(raw);
    if (node_count > SQUEEZE_NODE_LIMIT) return false;
    r.tree[0][0] = r.tree[0][1] = END_LEAF;
    for (int i = 0; i < node_count; i++) {
        for (uint8_t& byte : raw) {
            const int b = next_raw_byte(r);
            if (b < 0) return false;
            byte = static_cast<uint8_t>(b);
        }
        for (int k = 0; k < 2; k++) {
            int16_t child = static_cast<int16_t>(load_le16(raw + 2 * k));
            // A child outside the supplied nodes, or a leaf past the end
            // symbol, ends the code.
            if (child >= node_count || child < END_LEAF) child = END_LEAF;
            r.tree[i][k] = child;
        }
    }
    return true;
}

}  // namespace

bool open_member_reader(MemberReader& r, Handle handle, uint32_t offset, const MemberHeader& h) {
    if (h.method != METHOD_STORED && h.method != METHOD_PACKED && h.method != METHOD_SQUEEZED) return false;
    uint32_t position = 0;
    if (dos.seek_file(handle, static_cast<int32_t>(offset), SeekMethod::FROM_START, position) != 0) return false;
    r.handle = handle;
    r.method = h.method;
    r.budget = h.compressed_size;
    r.left = h.original_size;
    r.read_pos = r.available = 0;
    r.last = 0;
    r.repeat = 0;
    r.bits = 0;
    r.bit_count = 0;
    r.crc = 0;
    return r.method != METHOD_SQUEEZED || read_tree(r);
}

int next_decoded_byte(MemberReader& r) {
    if (r.left == 0) return -1;
    int c;
    if (r.repeat > 0) {
        r.repeat--;
        c = r.last;
    } else {
        for (;;) {
            c = next_symbol(r);
            if (c < 0) return -1;
            if (r.method == METHOD_STORED || c != RUN_MARKER) break;
            const int count = next_symbol(r);
            if (count < 0) return -1;
            if (count == 1) continue;  // a run ended: nothing more
            if (count == 0) break;     // the marker itself
            r.repeat = count - 2;
            c = r.last;
            break;
        }
        r.last = static_cast<uint8_t>(c);
    }
    r.left--;
    r.crc = crc16_step(r.crc, static_cast<uint8_t>(c));
    return c;
}

}  // namespace morva
