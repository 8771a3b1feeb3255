// What the decoders need of the sizes a host chooses (platform/sizes.h),
// as checks over a set of sizes. The build asserts them for every host's
// set, whichever it is built for; the tests hold other sets against them.
#pragma once

#include <climits>
#include <cstdint>

#include "decode/decoder_tables.h"
#include "decode/output_stage.h"
#include "decode/run_length.h"
#include "platform/sizes.h"

namespace morva {

// The most bytes one write puts into the output buffer from a position
// below the flush limit before the limit is checked: a repeat run
// (expand_run), a word of LZW tail or of the crunched run-length stage
// (lzw.cpp), the two bytes of a squeeze table entry (squeeze.cpp).
constexpr uint32_t largest_single_write(const BufferSizes& s) {
    uint32_t most = LONGEST_RUN_EXPANSION;
    if (s.lzw_tail_word > most) most = s.lzw_tail_word;
    return most > 2 ? most : 2;
}

// emit_string (lzw.cpp) splits a string around one flush at most and
// goes on below the limit: the block holds the longest LZW string.
constexpr bool block_holds_longest_string(const BufferSizes& s) { return s.output_block >= LZW_LONGEST_STRING; }

// Every write that starts below the limit ends within the overflow room.
constexpr bool overflow_takes_largest_write(const BufferSizes& s) {
    return s.output_overflow >= largest_single_write(s);
}

// flush_at_limit (lzw.cpp) moves the bytes written past the limit to the
// block's start: the two spans do not overlap.
constexpr bool overflow_within_block(const BufferSizes& s) { return s.output_overflow <= s.output_block; }

// The tail word is one the decoder's word operations are written for, and
// the crunched string area (the second half of the prefix array) takes the
// longest crunched string and the word read past its end.
constexpr bool tail_word_fits(const BufferSizes& s) {
    return (s.lzw_tail_word == 4 || s.lzw_tail_word == 8) &&
           LzwTables::CRUNCHED_ENTRIES * sizeof(uint16_t) >= LZW_LONGEST_CRUNCHED_STRING + s.lzw_tail_word - 1;
}

// All of the above.
constexpr bool decoders_fit(const BufferSizes& s) {
    return block_holds_longest_string(s) && overflow_takes_largest_write(s) && overflow_within_block(s) &&
           tail_word_fits(s);
}

// Positions in the buffers are ints: the sizes of this build fit one.
constexpr bool positions_fit_int(const BufferSizes& s) {
    return s.input_buffer <= INT_MAX && OutputStage::LEAD + s.output_block + s.output_overflow <= INT_MAX;
}

inline constexpr BufferSizes EVERY_HOST_SIZES[] = {LARGE_SIZES, DOS_SIZES};

constexpr bool every_host(bool (*check)(const BufferSizes&)) {
    for (const BufferSizes& s : EVERY_HOST_SIZES)
        if (!check(s)) return false;
    return true;
}

static_assert(every_host(block_holds_longest_string),
              "the output block holds the longest LZW string, which emit_string splits around one flush at most");
static_assert(every_host(overflow_takes_largest_write),
              "the overflow room takes a repeat run and a word store that start below the flush limit");
static_assert(every_host(overflow_within_block), "the bytes past the flush limit move to the block's start");
static_assert(every_host(tail_word_fits), "the LZW tail word is 4 or 8 bytes and the string area takes its reads");
static_assert(positions_fit_int(SIZES), "positions in the input and output buffers are ints");

}  // namespace morva
