// Crunched (method 8) and squashed (method 9) member data.
//
// Crunched: the run-length code first, then a leading byte 0x0C (the code
// width) and 12-bit LZW. Squashed: 13-bit LZW alone. The LZW is that of
// Unix `compress` in block mode: its output without the 3-byte header is
// what `uncompress` reads, and the tests hold the two against each other.
#include "arcwrite/lzw_encode.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace arcwrite {

namespace {

constexpr unsigned FIRST_FREE = 257;
constexpr uint32_t CHECK_GAP = 10000;

}  // namespace

LzwStreamWriter::LzwStreamWriter(unsigned max_width)
    : max_width_(max_width), table_size_(1u << max_width) {
    if (max_width < 9 || max_width > 16) throw std::invalid_argument("LZW width out of range");
}

void LzwStreamWriter::put_bits(unsigned value, unsigned count) {
    bit_buffer_ |= static_cast<uint32_t>(value) << bit_count_;
    bit_count_ += count;
    while (bit_count_ >= 8) {
        out_.push_back(static_cast<uint8_t>(bit_buffer_));
        bit_buffer_ >>= 8;
        bit_count_ -= 8;
    }
}

// The decoder drops what is left of a group when the width changes or a
// clear code comes: fill the group's remaining code slots with zero bits.
void LzwStreamWriter::pad_group() {
    for (; codes_in_group_ != 0 && codes_in_group_ < 8; codes_in_group_++)
        put_bits(pad_ones_ ? (1u << width_) - 1 : 0, width_);
    codes_in_group_ = 0;
}

void LzwStreamWriter::code(unsigned value) {
    if (!first_ && next_code_ > max_code_) {
        pad_group();
        width_++;
        max_code_ = width_ == max_width_ ? 1u << width_ : (1u << width_) - 1;
    }
    // A value wider than the code is cut to the width, as the decoder reads it.
    value &= (1u << width_) - 1;
    put_bits(value, width_);
    codes_in_group_ = (codes_in_group_ + 1) % 8;

    if (first_) {
        first_ = false;
        prev_code_ = value;
        return;
    }
    if (value == LZW_CLEAR) {
        pad_group();
        width_ = 9;
        max_code_ = 511;
        next_code_ = LZW_CLEAR;
        return;
    }
    if (value >= next_code_ && prev_code_ >= next_code_) {
        // The decoder has nothing to build this string from: no entry. Only
        // squashed members take the code as the new previous one.
        if (max_width_ != 12) prev_code_ = value;
        return;
    }
    if (next_code_ < table_size_) next_code_++;
    prev_code_ = value;
}

Bytes LzwStreamWriter::finish() {
    if (bit_count_ > 0) out_.push_back(static_cast<uint8_t>(bit_buffer_));
    bit_buffer_ = 0;
    bit_count_ = 0;
    return std::move(out_);
}

namespace {

// The string table: (prefix code, byte) -> code, by open addressing.
class StringTable {
public:
    StringTable() : slots_(SLOTS, EMPTY) {}

    void clear() { std::fill(slots_.begin(), slots_.end(), EMPTY); }

    // The code of prefix+byte, or -1; 'slot' receives where to insert it.
    int find(unsigned prefix, uint8_t byte, size_t& slot) const {
        const uint32_t key = (static_cast<uint32_t>(prefix) << 8 | byte) + 1;
        size_t i = (key * 2654435761u) >> (32 - BITS);
        for (;;) {
            const uint64_t s = slots_[i];
            if (s == EMPTY) {
                slot = i;
                return -1;
            }
            if (static_cast<uint32_t>(s >> 16) == key) return static_cast<int>(s & 0xFFFF);
            i = (i + 1) & (SLOTS - 1);
        }
    }

    void insert(size_t slot, unsigned prefix, uint8_t byte, unsigned code) {
        const uint32_t key = (static_cast<uint32_t>(prefix) << 8 | byte) + 1;
        slots_[slot] = static_cast<uint64_t>(key) << 16 | code;
    }

private:
    static constexpr unsigned BITS = 15;  // 32768 slots for at most 8192 entries
    static constexpr size_t SLOTS = size_t{1} << BITS;
    static constexpr uint64_t EMPTY = 0;
    std::vector<uint64_t> slots_;
};

}  // namespace

Bytes lzw_encode(const Bytes& data, unsigned max_width) {
    LzwStreamWriter writer(max_width);
    if (data.empty()) return writer.finish();

    const unsigned table_size = 1u << max_width;
    StringTable table;
    unsigned free_entry = FIRST_FREE;
    unsigned current = data[0];

    // Ratio watch once the table is full: input bytes per output byte (in
    // 1/256ths, over the whole input so far), checked every CHECK_GAP input
    // bytes; a ratio no better than at the last check sends a clear code.
    uint64_t in_count = 1;
    uint64_t checkpoint = CHECK_GAP;
    uint64_t best_ratio = 0;

    for (size_t i = 1; i < data.size(); i++) {
        const uint8_t byte = data[i];
        in_count++;
        size_t slot = 0;
        const int found = table.find(current, byte, slot);
        if (found >= 0) {
            current = static_cast<unsigned>(found);
            continue;
        }
        writer.code(current);
        if (free_entry < table_size) {
            table.insert(slot, current, byte, free_entry++);
        } else if (in_count >= checkpoint) {
            checkpoint = in_count + CHECK_GAP;
            const uint64_t out_count = writer.size() > 0 ? writer.size() : 1;
            const uint64_t ratio = (in_count << 8) / out_count;
            if (ratio > best_ratio) {
                best_ratio = ratio;
            } else {
                best_ratio = 0;
                writer.clear();
                table.clear();
                free_entry = FIRST_FREE;
            }
        }
        current = byte;
    }
    writer.code(current);
    return writer.finish();
}

Bytes encode_crunched(const Bytes& data) {
    Bytes out{12};
    Bytes body = lzw_encode(rle_encode(data), 12);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes encode_squashed(const Bytes& data) { return lzw_encode(data, 13); }

}  // namespace arcwrite
