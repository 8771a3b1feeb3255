// Stored and packed members, and the passing over of a member that no
// decoder reads.
//
// Both copies move whole spans between the buffers instead of a byte at a
// time; the bytes, the flushes and the CRC are the same as a byte-by-byte
// copy's.
#include "decode/copy.h"

#include <cstring>

#include "base/arc_format.h"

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

}  // namespace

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

DecodeResult pass_over_member(ByteSource& in) {
    uint32_t n;
    while ((n = member_span(in, UINT32_MAX)) != 0) take_span(in, n);
    return DecodeResult::DECODED;
}

}  // namespace morva
