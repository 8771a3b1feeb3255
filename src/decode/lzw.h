// Crunched (12-bit codes, then the run-length stage) and squashed (13-bit
// codes, output as is) members: dynamic LZW. Both read the member's data
// from 'in' up to its budget and leave 'in' at the next header.
#pragma once

#include "archive/byte_source.h"
#include "decode/decode_result.h"
#include "decode/output_stage.h"

namespace morva {

// Both DECODED: damaged codes decode to something, which the CRC judges.
DecodeResult decode_crunched(ByteSource& in, OutputStage& out);
DecodeResult decode_squashed(ByteSource& in, OutputStage& out);

}  // namespace morva
