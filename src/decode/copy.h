// Stored and packed members, copied from the byte source to the output
// stage; and the members of methods that have no decoder, passed over.
#pragma once

#include "archive/byte_source.h"
#include "decode/decode_result.h"
#include "decode/output_stage.h"

namespace morva {

// Both DECODED: a member cut short by the end of the file is copied as far
// as it goes, and the CRC judges it.
DecodeResult copy_stored(ByteSource& in, OutputStage& out);
// The run-length code: literal bytes go through a span at a time, markers
// and their counts through the output stage's run-length stage.
DecodeResult copy_packed(ByteSource& in, OutputStage& out);

// Methods 5 and 6 (the older crunched forms) have no decoder. Their data
// are passed over so that the walk goes on at the next header instead of
// scanning the member's data for header marks; decode_member's verdict
// reports them. DECODED.
DecodeResult pass_over_member(ByteSource& in);

}  // namespace morva
