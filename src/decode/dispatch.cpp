// Member decoding: budget and password set up, decoder chosen by method,
// final flush and the CRC verdict; and the stored and packed copies.
#include "decode/dispatch.h"

#include <cstring>

#include "base/arc_format.h"
#include "decode/lzw.h"
#include "decode/squeeze.h"

namespace morva {

namespace {

// The member's bytes now in the input buffer, at most 'room': the span a
// copy loop may take in one step. Refills as next_member_byte would; 0
// when the member or the archive data have ended.
uint32_t member_span(ByteSource& in, uint32_t room) {
    for (;;) {
        if (in.member_budget == 0) return 0;
        if (in.available > 0) {
            uint32_t n = static_cast<uint32_t>(in.available);
            if (n > in.member_budget) n = in.member_budget;
            return n < room ? n : room;
        }
        if (refill_input(in) == END_OF_DATA) return 0;
    }
}

void take_span(ByteSource& in, uint32_t n) {
    in.read_pos += static_cast<int>(n);
    in.available -= static_cast<int>(n);
    in.member_budget -= n;
}

// Methods 5 and 6 (the older crunched forms) have no decoder. Their data are
// passed over so that the walk goes on at the next header instead of
// scanning the member's data for header marks; the verdict reports them.
DecodeResult pass_over_member(ByteSource& in) {
    uint32_t n;
    while ((n = member_span(in, UINT32_MAX)) != 0) take_span(in, n);
    return DecodeResult::DECODED;
}

// Both copies move whole spans between the buffers instead of a byte at a
// time; the bytes, the flushes and the CRC are the same. A member cut short
// by the end of the file is DECODED as far as it goes: the CRC judges it.
DecodeResult copy_stored(ByteSource& in, OutputStage& out) {
    while (!out.overrun) {
        const uint32_t room = static_cast<uint32_t>(out.flush_limit - out.out_pos);
        uint8_t* const to = out.out_buffer() + out.out_pos;
        long n;
        if (in.available == 0 && in.member_budget != 0) {
            // Once the buffered bytes are used up, the rest of a member is
            // read straight into the output block, to its end: no copy
            // between the buffers, and half the reads.
            n = read_member_block(in, to, room);
            if (n == END_OF_DATA) break;
        } else {
            n = member_span(in, room);
            if (n == 0) break;
            std::memcpy(to, in.input_buffer + in.read_pos, static_cast<size_t>(n));
            take_span(in, static_cast<uint32_t>(n));
        }
        out.out_pos += static_cast<int>(n);
        if (out.out_pos >= out.flush_limit) flush_output(out);
    }
    return DecodeResult::DECODED;
}

DecodeResult copy_packed(ByteSource& in, OutputStage& out) {
    uint32_t n;
    while (!out.overrun && (n = member_span(in, static_cast<uint32_t>(out.flush_limit - out.out_pos))) != 0) {
        const uint8_t* bytes = in.input_buffer + in.read_pos;
        if (out.rle_pending == 0 && bytes[0] != RUN_MARKER) {
            // Literal bytes up to the next marker go straight through.
            const void* marker = std::memchr(bytes, RUN_MARKER, n);
            if (marker != nullptr) n = static_cast<uint32_t>(static_cast<const uint8_t*>(marker) - bytes);
            std::memcpy(out.out_buffer() + out.out_pos, bytes, n);
            take_span(in, n);
            out.out_pos += static_cast<int>(n);
            if (out.out_pos >= out.flush_limit) flush_output(out);
        } else {
            take_span(in, 1);
            put_rle(out, bytes[0]);
        }
    }
    return DecodeResult::DECODED;
}

}  // namespace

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
