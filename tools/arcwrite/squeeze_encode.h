// The squeeze encoder (method 4) in stream form. It needs its input twice:
// a first pass counts the run-length-coded bytes, the Huffman code is
// built from the counts, and a second pass writes the tree and the codes.
// The counts alone tell the exact size of the member data, which lets the
// maker compare squeeze with the other methods without encoding.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "arcwrite/stream.h"

namespace arcwrite {

using SqueezeCounts = std::array<uint64_t, 256>;

// First pass: counts the bytes written to it (the run-length-coded data).
class SqueezeCounter : public ByteSink {
public:
    SqueezeCounter() { counts_.fill(0); }
    void write(const uint8_t* data, size_t size) override;
    const SqueezeCounts& counts() const { return counts_; }

private:
    SqueezeCounts counts_;
};

// The Huffman code for a set of counts: the stored tree (node 0 the root,
// children as node indices or the complement of a symbol) and each
// symbol's code, its first step in bit 0. Codes are kept to 16 bits.
struct SqueezeCode {
    struct Code {
        uint32_t bits = 0;
        int length = 0;  // 0: the symbol does not occur
    };
    std::vector<std::pair<int16_t, int16_t>> nodes;
    std::vector<Code> codes;  // 257 symbols: the byte values and the end symbol

    explicit SqueezeCode(const SqueezeCounts& counts);
    // The size of the member data this code makes of data with these counts.
    uint64_t data_size(const SqueezeCounts& counts) const;
};

// Second pass: writes the node count and the tree at construction, then
// the code of each (run-length-coded) byte written to it; finish() adds
// the end code and pads the last byte with zeros. A byte that the counts
// did not have throws InputChanged.
class SqueezeEncoder : public ByteSink {
public:
    SqueezeEncoder(const SqueezeCode& code, ByteSink& next);
    void write(const uint8_t* data, size_t size) override;
    void finish() override;

private:
    void put(const SqueezeCode::Code& code) {
        accumulator_ |= static_cast<uint64_t>(code.bits) << count_;
        count_ += code.length;
        while (count_ >= 8) {
            out_[used_++] = static_cast<uint8_t>(accumulator_);
            accumulator_ >>= 8;
            count_ -= 8;
        }
        if (used_ >= out_.size() - 8) drain();
    }
    void drain();

    const SqueezeCode& code_;
    ByteSink& next_;
    uint64_t accumulator_ = 0;
    int count_ = 0;
    std::array<uint8_t, 16384> out_;
    size_t used_ = 0;
};

// Both passes over 'in', the member data into 'out' (finished).
void encode_squeezed(BlockSource& in, ByteSink& out);

}  // namespace arcwrite
