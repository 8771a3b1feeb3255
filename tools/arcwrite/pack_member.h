// Packing one member from a stream: the method choice (one given method,
// or the smallest of all), the CRC and the sizes, and the member data
// written, scrambled, into a sink as it is made. Memory stays bounded
// whatever the member's size: the input is read in blocks, and an input
// that must be read twice (squeeze's counts, the trial encodings of the
// smallest-of-all choice) is read again rather than kept, unless it and
// the trial results are small.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "arcwrite/arc_writer.h"
#include "arcwrite/stream.h"
#include "base/methods.h"

namespace arcwrite {

// A member or its data would pass SIZE_LIMIT.
struct TooLarge : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The methods the smallest-of-all choice tries: all that morva-make
// writes, simplest first (the table's order); of equal sizes the earlier
// wins.
constexpr auto BEST_METHODS = morva::MAKER_METHODS;

struct PackOptions {
    uint8_t method = 0;  // 0: the smallest of BEST_METHODS
    std::string password;
    // Inputs and trial encodings up to this size are kept in memory between
    // passes instead of being read or encoded again.
    size_t keep_limit = size_t{1} << 20;
    // Called after every block read, with the block's length; a member
    // read twice reports its bytes twice.
    std::function<void(uint64_t)> progress;
};

struct PackResult {
    uint8_t method = 0;
    uint16_t crc = 0;
    uint32_t original_size = 0;
    uint32_t data_size = 0;  // member data written to the sink
    unsigned passes = 0;     // times the input was read
    // The size each tried method gives, indexed by method (0 when not tried).
    uint64_t trial_size[morva::METHOD_ID_LIMIT] = {};
};

// Reads 'in' from its start and writes the member data into 'out' (not
// finished). Throws TooLarge when the input or the data would pass
// SIZE_LIMIT, InputChanged when a second reading differs from the first,
// and whatever 'in' and 'out' throw.
PackResult pack_member(BlockSource& in, const PackOptions& options, ByteSink& out);

// How many times pack_member reads an input of 'size' bytes at most.
unsigned pack_passes(uint8_t method, uint64_t size, size_t keep_limit);

}  // namespace arcwrite
