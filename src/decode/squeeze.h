// Squeezed members: a Huffman code with the tree in the data, followed by
// the run-length stage.
#pragma once

#include "archive/byte_source.h"
#include "decode/decode_result.h"
#include "decode/output_stage.h"

namespace morva {

constexpr int SQUEEZE_END = 256;

// DECODED, BAD_TREE or ARCHIVE_ENDED; leaves 'in' at the next header
// except after ARCHIVE_ENDED.
DecodeResult decode_squeezed(ByteSource& in, OutputStage& out);

}  // namespace morva
