// The checks of the sizes a host chooses against what the decoders need
// (decode/buffer_sizes.h): every host's sizes pass them, and sets that
// break the decoders are caught, among them the 4 KiB output block with
// which LZW strings split around a flush were written past the buffer.
#include <gtest/gtest.h>

#include <string>

#include "decode/buffer_sizes.h"

using namespace morva;

namespace {

BufferSizes with_block(uint32_t block) {
    BufferSizes s = LARGE_SIZES;
    s.output_block = block;
    return s;
}

BufferSizes with_overflow(uint32_t overflow) {
    BufferSizes s = DOS_SIZES;
    s.output_overflow = overflow;
    return s;
}

BufferSizes with_tail_word(uint32_t bytes) {
    BufferSizes s = LARGE_SIZES;
    s.lzw_tail_word = bytes;
    return s;
}

TEST(BufferSizes, EveryHostFitsTheDecodersAndBrokenSetsAreCaught) {
    struct Case {
        const char* why;
        BufferSizes sizes;
        bool block, overflow, within, tail;
    };
    const Case cases[] = {
        {"POSIX and Windows", LARGE_SIZES, true, true, true, true},
        {"MS-DOS", DOS_SIZES, true, true, true, true},
        {"this build", SIZES, true, true, true, true},
        {"a block of the longest LZW string", with_block(LZW_LONGEST_STRING), true, true, true, true},
        {"a block a byte shorter", with_block(LZW_LONGEST_STRING - 1), false, true, true, true},
        {"a 4 KiB block", with_block(4096), false, true, true, true},
        {"overflow room for the longest run", with_overflow(LONGEST_RUN_EXPANSION), true, true, true, true},
        {"overflow room a byte short of a run", with_overflow(LONGEST_RUN_EXPANSION - 1), true, false, true, true},
        {"overflow room larger than the block", {16384, 300, 301, 64, 8, 16}, false, true, false, true},
        {"a 2-byte tail word", with_tail_word(2), true, true, true, false},
        {"a 16-byte tail word", with_tail_word(16), true, true, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(block_holds_longest_string(c.sizes), c.block) << c.why;
        EXPECT_EQ(overflow_takes_largest_write(c.sizes), c.overflow) << c.why;
        EXPECT_EQ(overflow_within_block(c.sizes), c.within) << c.why;
        EXPECT_EQ(tail_word_fits(c.sizes), c.tail) << c.why;
        EXPECT_EQ(decoders_fit(c.sizes), c.block && c.overflow && c.within && c.tail) << c.why;
    }
}

}  // namespace
