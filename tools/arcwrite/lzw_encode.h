// LZW code streams as the stub's decoder reads them: codes of 9 bits and up,
// least significant bit first, in groups of 'width' bytes (eight codes a
// group); at each width step and after a clear code the rest of the group
// is padded out. The body of a Unix `compress -b12`/`-b13` file has the same
// form.
#pragma once

#include "arcwrite/arc_writer.h"

namespace arcwrite {

constexpr unsigned LZW_CLEAR = 256;

// Packs a sequence of codes. It follows the decoder's own bookkeeping (the
// table position, the width steps and the codes that define no entry), so
// any sequence, damaged ones included, comes out as the decoder will read it.
class LzwStreamWriter {
public:
    explicit LzwStreamWriter(unsigned max_width);

    // Appends one code at the width the decoder will read it with.
    void code(unsigned value);
    // Appends the clear code and starts again at 9 bits in a new group.
    void clear() { code(LZW_CLEAR); }
    // Pads the last byte with zero bits and returns the stream.
    Bytes finish();

    unsigned width() const { return width_; }
    // Whole bytes written so far.
    size_t size() const { return out_.size(); }
    // Codes already in the current group (0: the next code starts a group).
    unsigned group_position() const { return codes_in_group_; }
    // Pads groups with 1 bits instead of 0 (for tests: the decoder must skip them).
    void pad_with_ones(bool ones) { pad_ones_ = ones; }
    // The entry the decoder defines next.
    unsigned next_code() const { return next_code_; }

private:
    void put_bits(unsigned value, unsigned count);
    void pad_group();

    Bytes out_;
    unsigned max_width_;
    unsigned table_size_;
    unsigned width_ = 9;
    unsigned max_code_ = 511;
    unsigned next_code_ = 257;
    unsigned prev_code_ = 0;
    unsigned codes_in_group_ = 0;
    bool first_ = true;
    bool pad_ones_ = false;
    uint32_t bit_buffer_ = 0;
    unsigned bit_count_ = 0;
};

// LZW over 'data' with codes up to max_width bits (12 or 13). Once the table
// is full the ratio is watched every 10000 input bytes and a clear code is
// sent when it falls off, as `compress` does.
Bytes lzw_encode(const Bytes& data, unsigned max_width);

}  // namespace arcwrite
