// Member decoding: budget and key set up, decoder chosen by method,
// final flush and the CRC verdict.
#include "decode/dispatch.h"

#include "base/arc_format.h"
#include "decode/copy.h"
#include "decode/lzw.h"
#include "decode/squeeze.h"

namespace morva {

DecodeResult decode_member(const MemberHeader& header, ByteSource& in, OutputStage& out) {
    out.running_crc = 0;
    begin_member_output(out, header.original_size);
    in.member_budget = header.compressed_size;
    if (header.compressed_size != 0) {
        if (in.key != nullptr) in.key_cursor = ByteSource::KEY_FIRST;
        unscramble_input(in);
        DecodeResult result;
        switch (header.method) {
        case METHOD_STORED:
            result = copy_stored(in, out);
            break;
        case METHOD_PACKED:
            result = copy_packed(in, out);
            break;
        case METHOD_SQUEEZED:
            result = decode_squeezed(in, out);
            break;
        case METHOD_CRUNCHED:
            result = decode_crunched(in, out);
            break;
        case METHOD_SQUASHED:
            result = decode_squashed(in, out);
            break;
        default:
            result = pass_over_member(in);
            break;
        }
        in.key_cursor = ByteSource::KEY_INACTIVE;
        if (result != DecodeResult::DECODED) return result;
        // A decoder stops soon after an overrun; the data it left are
        // passed over. (The squeeze decoder leaves its member itself.)
        if (out.overrun) {
            skip_member_data(in, in.member_budget);
            in.member_budget = 0;
        }
        flush_output(out);
    }
    if (out.overrun) return DecodeResult::CRC_FAILED;
    return header.crc == out.running_crc ? DecodeResult::DECODED : DecodeResult::CRC_FAILED;
}

}  // namespace morva
