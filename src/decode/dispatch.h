// Decoding one member: budget and key set up, the decoder chosen by method,
// the final flush and the CRC verdict.
#pragma once

#include <cstdint>

#include "archive/byte_source.h"
#include "archive/member_header.h"
#include "decode/decode_result.h"
#include "decode/output_stage.h"

namespace morva {

// Decodes the member that 'header' describes from 'in' (positioned at its
// data; its own file and key) into 'out', reading nothing of the run's
// settings; leaves 'in' at the next header but after ARCHIVE_ENDED.
DecodeResult decode_member(const MemberHeader& header, ByteSource& in, OutputStage& out);

}  // namespace morva
