// Decoding one member: budget and password set up, the decoder chosen by
// method, the final flush and the CRC verdict.
#pragma once

#include <cstdint>

#include "archive/byte_source.h"
#include "archive/member_header.h"
#include "decode/output_stage.h"

namespace morva {

// What became of a member. The decoders print nothing and end nothing; the
// caller reports the result and sets the exit status.
enum class DecodeResult : uint8_t {
    DECODED,        // decoded, and the CRC matches the header's
    CRC_FAILED,     // decoded, and the CRC does not match
    BAD_TREE,       // a squeeze tree of too many nodes: abandoned, its data passed over
    ARCHIVE_ENDED,  // the file ended inside a squeeze tree
};

// Decodes the member that 'header' describes from 'in' (positioned at its
// data) into 'out'; leaves 'in' at the next header.
DecodeResult decode_member(const MemberHeader& header, ByteSource& in, OutputStage& out);

}  // namespace morva
