// LZW code streams as the stub's decoder reads them: codes of 9 bits and up,
// least significant bit first, in groups of 'width' bytes (eight codes a
// group); at each width step and after a clear code the rest of the group
// is padded out. The body of a Unix `compress -b12`/`-b13` file has the same
// form.
#pragma once

#include <memory>

#include "arcwrite/arc_writer.h"
#include "arcwrite/stream.h"

namespace arcwrite {

constexpr unsigned LZW_CLEAR = 256;

// Packs a sequence of codes. It follows the decoder's own bookkeeping (the
// table position, the width steps and the codes that define no entry), so
// any sequence, damaged ones included, comes out as the decoder will read it.
class LzwStreamWriter {
public:
    // Without a sink the stream collects in memory and finish() returns it;
    // with one it goes to the sink in blocks as it is made.
    explicit LzwStreamWriter(unsigned max_width, ByteSink* sink = nullptr);

    // Appends one code at the width the decoder will read it with.
    void code(unsigned value);
    // Appends the clear code and starts again at 9 bits in a new group.
    void clear() { code(LZW_CLEAR); }
    // Pads the last byte with zero bits and returns the stream (what is left
    // of it after the blocks already given to the sink).
    Bytes finish();

    unsigned width() const { return width_; }
    // Whole bytes written so far.
    uint64_t size() const { return sent_ + out_.size(); }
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
    ByteSink* sink_;
    uint64_t sent_ = 0;  // bytes already given to the sink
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

class LzwStringTable;

// LZW with codes up to max_width bits (12 or 13), as a stream stage: bytes
// written to it come out as the code stream into 'next'. Once the table is
// full the ratio is watched every 10000 input bytes and a clear code is
// sent when it falls off, as `compress` does.
class LzwEncoder : public ByteSink {
public:
    LzwEncoder(unsigned max_width, ByteSink& next);
    ~LzwEncoder() override;
    void write(const uint8_t* data, size_t size) override;
    void finish() override;

private:
    ByteSink& next_;
    LzwStreamWriter writer_;
    std::unique_ptr<LzwStringTable> table_;
    unsigned table_size_;
    unsigned free_entry_;
    int current_ = -1;  // the code of the string matched so far; -1 before the first byte
    uint64_t in_count_ = 0;
    uint64_t checkpoint_;
    uint64_t best_ratio_ = 0;
};

// The whole-buffer form of the same encoder.
Bytes lzw_encode(const Bytes& data, unsigned max_width);

// A crunched member's leading byte: the code width.
constexpr uint8_t CRUNCH_WIDTH_BYTE = 12;

// Crunched member data as a stream stage: the leading width byte (written
// at construction), then the run-length code under 12-bit LZW.
class CrunchEncoder : public ByteSink {
public:
    explicit CrunchEncoder(ByteSink& next);
    ~CrunchEncoder() override;
    void write(const uint8_t* data, size_t size) override { rle_.write(data, size); }
    void finish() override { rle_.finish(); }

private:
    LzwEncoder lzw_;
    RleSink rle_;
};

}  // namespace arcwrite
