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

constexpr size_t SINK_BLOCK = 16384;

LzwStreamWriter::LzwStreamWriter(unsigned max_width, ByteSink* sink)
    : sink_(sink), max_width_(max_width), table_size_(1u << max_width) {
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
    if (sink_ != nullptr && out_.size() >= SINK_BLOCK) {
        sink_->write_bytes(out_);
        sent_ += out_.size();
        out_.clear();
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
    if (sink_ != nullptr) {
        sink_->write_bytes(out_);
        sent_ += out_.size();
        out_.clear();
    }
    return std::move(out_);
}

// The string table: (prefix code, byte) -> code, by open addressing.
class LzwStringTable {
public:
    LzwStringTable() : slots_(SLOTS, EMPTY) {}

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

LzwEncoder::LzwEncoder(unsigned max_width, ByteSink& next)
    : next_(next),
      writer_(max_width, &next),
      table_(std::make_unique<LzwStringTable>()),
      table_size_(1u << max_width),
      free_entry_(FIRST_FREE),
      checkpoint_(CHECK_GAP) {}

LzwEncoder::~LzwEncoder() = default;

void LzwEncoder::write(const uint8_t* data, size_t size) {
    if (size == 0) return;
    size_t i = 0;
    if (current_ < 0) {
        current_ = data[0];
        in_count_ = 1;
        i = 1;
    }
    // Ratio watch once the table is full: input bytes per output byte (in
    // 1/256ths, over the whole input so far), checked every CHECK_GAP input
    // bytes; a ratio no better than at the last check sends a clear code.
    unsigned current = static_cast<unsigned>(current_);
    for (; i < size; i++) {
        const uint8_t byte = data[i];
        in_count_++;
        size_t slot = 0;
        const int found = table_->find(current, byte, slot);
        if (found >= 0) {
            current = static_cast<unsigned>(found);
            continue;
        }
        writer_.code(current);
        if (free_entry_ < table_size_) {
            table_->insert(slot, current, byte, free_entry_++);
        } else if (in_count_ >= checkpoint_) {
            checkpoint_ = in_count_ + CHECK_GAP;
            const uint64_t out_count = writer_.size() > 0 ? writer_.size() : 1;
            const uint64_t ratio = (in_count_ << 8) / out_count;
            if (ratio > best_ratio_) {
                best_ratio_ = ratio;
            } else {
                best_ratio_ = 0;
                writer_.clear();
                table_->clear();
                free_entry_ = FIRST_FREE;
            }
        }
        current = byte;
    }
    current_ = static_cast<int>(current);
}

void LzwEncoder::finish() {
    if (current_ >= 0) writer_.code(static_cast<unsigned>(current_));
    writer_.finish();
    next_.finish();
}

Bytes lzw_encode(const Bytes& data, unsigned max_width) {
    Bytes out;
    VectorSink sink(out);
    LzwEncoder encoder(max_width, sink);
    encoder.write_bytes(data);
    encoder.finish();
    return out;
}

CrunchEncoder::CrunchEncoder(ByteSink& next) : lzw_(12, next), rle_(lzw_) {
    next.put(CRUNCH_WIDTH_BYTE);
}

CrunchEncoder::~CrunchEncoder() = default;

Bytes encode_crunched(const Bytes& data) {
    Bytes out;
    VectorSink sink(out);
    CrunchEncoder encoder(sink);
    encoder.write_bytes(data);
    encoder.finish();
    return out;
}

Bytes encode_squashed(const Bytes& data) { return lzw_encode(data, 13); }

}  // namespace arcwrite
