// The member reader: a byte-at-a-time decoder for small text members. The
// members it reads are a few hundred kilobytes at most, so it keeps to
// plain loops; the walk's decoders are the fast ones.
#include "decode/member_reader.h"

#include "base/arc_format.h"
#include "base/le.h"
#include "decode/crc16.h"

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
// symbol and for a code the member's data do not finish. Most codes are
// found by their first 8 bits; a longer one goes on down the tree a bit at
// a time, and every step takes a bit, so even a cyclic tree ends with the
// data.
int next_squeezed_symbol(MemberReader& r) {
    while (r.bit_count <= 24) {
        const int b = next_raw_byte(r);
        if (b < 0) break;
        r.bits |= static_cast<uint32_t>(b) << r.bit_count;
        r.bit_count += 8;
    }
    const ReaderCode code = r.codes[r.bits & 0xFF];
    int length = code.length != 0 ? code.length : 8;
    if (length > r.bit_count) return -1;
    r.bits >>= length;
    r.bit_count -= length;
    int child = code.value;
    while (code.length == 0 && child >= 0) {
        if (r.bit_count == 0) {
            const int b = next_raw_byte(r);
            if (b < 0) return -1;
            r.bits = static_cast<uint32_t>(b);
            r.bit_count = 8;
        }
        child = r.tree[child][r.bits & 1];
        r.bits >>= 1;
        r.bit_count--;
    }
    return child == END_LEAF ? -1 : ~child;
}

// Each 8-bit index's code: walked down from the root bit by bit.
void build_codes(MemberReader& r) {
    for (int index = 0; index < 256; index++) {
        int child = 0;
        int length = 0;
        do child = r.tree[child][(index >> length++) & 1];
        while (child >= 0 && length < 8);
        r.codes[index] = {static_cast<int16_t>(child), static_cast<uint8_t>(child < 0 ? length : 0)};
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
    build_codes(r);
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
    r.chunk_pos = r.chunk_count = 0;
    return r.method != METHOD_SQUEEZED || read_tree(r);
}

namespace {

int decode_byte(MemberReader& r) {
    int c;
    if (r.repeat > 0) {
        r.repeat--;
        return r.last;
    }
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
    return c;
}

}  // namespace

int next_decoded_byte(MemberReader& r) {
    if (r.chunk_pos == r.chunk_count) {
        int n = 0;
        for (int c; n < MEMBER_READER_CHUNK_SIZE && r.left > 0 && (c = decode_byte(r)) >= 0; n++) {
            r.chunk[n] = static_cast<uint8_t>(c);
            r.left--;
        }
        if (n == 0) return -1;
        r.crc = crc16_update(r.crc, r.chunk, static_cast<size_t>(n));
        r.chunk_pos = 0;
        r.chunk_count = n;
    }
    return r.chunk[r.chunk_pos++];
}

}  // namespace morva
