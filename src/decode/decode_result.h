// What a decoder makes of a member: the one result every decoder returns.
//
// A decoder is a function of its input. It takes the byte source,
// positioned at the member's data with its budget and key set, and the
// output stage; it reads nothing of the run's settings, prints nothing and
// ends nothing, and leaves the byte source at the next header (but after
// ARCHIVE_ENDED). decode_member (decode/dispatch.h) adds the CRC verdict,
// and the driver reports the result.
#pragma once

#include <cstdint>

namespace morva {

enum class DecodeResult : uint8_t {
    DECODED,        // decoded to the end of the data; from decode_member, the CRC matches the header's too
    CRC_FAILED,     // from decode_member: decoded, and the CRC does not match
    BAD_TREE,       // a squeeze tree of too many nodes: abandoned, its data passed over
    ARCHIVE_ENDED,  // the file ended inside a squeeze tree
};

}  // namespace morva
