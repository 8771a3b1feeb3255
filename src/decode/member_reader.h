// A second reader of one member, beside the walk's byte source: it hands
// out the member's decoded bytes one at a time from a file handle of its
// own, so the walk can read a text member (the path map) in step with the
// members that follow it. Stored, packed and squeezed members only: their
// decoding state is a few bytes and a small tree, where crunched and
// squashed members would need a second set of LZW tables. Not scrambled.
#pragma once

#include <cstdint>

#include "archive/member_header.h"
#include "platform/dos.h"

namespace morva {

constexpr int MEMBER_READER_BUFFER_SIZE = 4096;
constexpr int MEMBER_READER_CHUNK_SIZE = 256;

// A squeezed member's codes by their first 8 bits: a code of at most 8
// bits gives its symbol and length; a longer one (length 0) the node its
// first 8 bits lead to.
struct ReaderCode {
    int16_t value;
    uint8_t length;
};

struct MemberReader {
    Handle handle = 0;
    uint8_t method = METHOD_END;
    // Member bytes not yet read from the file; decoded bytes still to hand
    // out (the header's original size: no member gives more).
    uint32_t budget = 0;
    uint32_t left = 0;
    uint8_t buffer[MEMBER_READER_BUFFER_SIZE] = {};
    int read_pos = 0;
    int available = 0;
    // The run-length stage: the last byte, and copies of it still owed.
    uint8_t last = 0;
    int repeat = 0;
    // Squeezed members: the tree, its codes by their first 8 bits, and the
    // code bits not yet used, the next one in bit 0.
    int16_t tree[256][2] = {};
    ReaderCode codes[256] = {};
    uint32_t bits = 0;
    int bit_count = 0;
    // Decoded bytes not yet handed out: decoded a chunk at a time, so the
    // CRC takes them a chunk at a time.
    uint8_t chunk[MEMBER_READER_CHUNK_SIZE] = {};
    int chunk_pos = 0;
    int chunk_count = 0;
    // The CRC-16 of the bytes decoded so far; once the member has ended,
    // of all it gave.
    uint16_t crc = 0;
};

// Readies 'reader' for the member whose data begin at 'offset' in the file
// 'handle' has open. False when the method is not one it reads, the file
// cannot be positioned, or a squeezed member's tree is too large or cut off.
bool open_member_reader(MemberReader& reader, Handle handle, uint32_t offset, const MemberHeader& header);

// The member's next decoded byte, or -1 at its end (its data, its end
// code or its original size).
int next_decoded_byte(MemberReader& reader);

}  // namespace morva
