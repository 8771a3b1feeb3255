// Reading member headers and passing over member data.
//
// Bytes that do not start a header are passed over, so a stray byte left
// before a header (or a seek that lands short of it) costs nothing. A member
// that is not decoded is passed over within the buffer or by one seek to
// archive_cursor, never read.
#include "archive/member_header.h"

#include <cstring>

#include "archive/byte_source.h"
#include "base/le.h"
#include "base/messages.h"
#include "base/run_state.h"
#include "platform/dos.h"

namespace morva {

namespace {

// The stub's length, stamped into the finished binary after linking at
// the one place the marker shows. Constant, so it lies in read-only data;
// read through a volatile pointer, so the compiler cannot take the value
// from here.
extern "C" {
[[gnu::used]] const StubStamp morva_stub_stamp = unstamped_stub_stamp();
}

// Zero-filled until set_archive_start: the stub keeps its stamp.
bool start_given;
uint32_t given_start;

void decode_header_body(const uint8_t* body) {
    MemberHeader& h = member_header;
    std::memcpy(h.name, body + BODY_NAME_AT, NAME_FIELD_SIZE);
    h.compressed_size = load_le32(body + BODY_COMPRESSED_SIZE_AT);
    h.date = load_le16(body + BODY_DATE_AT);
    h.time = load_le16(body + BODY_TIME_AT);
    h.crc = load_le16(body + BODY_CRC_AT);
    h.original_size = load_le32(body + BODY_ORIGINAL_SIZE_AT);
}

}  // namespace

uint32_t archive_start() {
    if (start_given) return given_start;
    const volatile uint8_t* b = morva_stub_stamp.archive_start;
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

void set_archive_start(uint32_t start) {
    start_given = true;
    given_start = start;
}

void archive_error() { fatal_exit(run.own_path, " - error in archive.", 5); }

namespace {

// Moves the cursor on by 'n' header bytes. Positions are 32-bit: one that
// would pass 2^32 - 1 cannot be reached, and a wrapped cursor would send
// the walk back to an earlier header (a loop), so the walk ends there with
// the archive error. The cursor therefore only ever moves forwards.
void advance_cursor(uint32_t n) {
    if (n > UINT32_MAX - archive_cursor) archive_error();
    archive_cursor += n;
}

}  // namespace

void go_to_first_header() {
    archive_cursor = archive_start();
    uint32_t position = 0;
    dos.seek_file(run.archive_handle, static_cast<int32_t>(archive_cursor), SeekMethod::FROM_START, position);
    empty_input(byte_source);
}

bool read_member_header() {
    ByteSource& in = byte_source;
    int b = next_archive_byte(in);
    for (;;) {
        if (b == END_OF_DATA) archive_error();
        advance_cursor(1);
        if (b != HEADER_MARK) {
            b = next_archive_byte(in);
            continue;
        }
        int method = next_archive_byte(in);
        if (method == END_OF_DATA) archive_error();
        advance_cursor(1);
        if (method > METHOD_LAST_IN_HEADER) {
            // The method byte may itself be the mark of the real header.
            b = method;
            archive_cursor--;
            continue;
        }
        member_header.method = static_cast<uint8_t>(method);
        break;
    }
    MemberHeader& h = member_header;
    if (h.method == METHOD_END) return false;
    uint8_t body[HEADER_BODY_SIZE] = {};
    if (h.method == METHOD_STORED_OLD) {
        if (!read_archive_bytes(in, body, OLD_HEADER_BODY_SIZE)) archive_error();
        advance_cursor(OLD_HEADER_BODY_SIZE);
        decode_header_body(body);
        h.method = METHOD_STORED;
        h.original_size = h.compressed_size;
    } else {
        if (!read_archive_bytes(in, body, HEADER_BODY_SIZE)) archive_error();
        advance_cursor(HEADER_BODY_SIZE);
        decode_header_body(body);
    }
    h.name[NAME_FIELD_SIZE - 1] = '\0';
    // Data that run past the last position are still the member's (its
    // bytes in the file are handled); the cursor stays at that position,
    // so the walk ends with the archive error at the next header.
    archive_cursor = h.compressed_size > UINT32_MAX - archive_cursor ? UINT32_MAX : archive_cursor + h.compressed_size;
    return true;
}

void skip_member_data(uint32_t unread) {
    ByteSource& in = byte_source;
    uint32_t n = in.available > 0 ? static_cast<uint32_t>(in.available) : 0;
    if (n >= unread) {
        in.read_pos += static_cast<int>(unread);
        in.available -= static_cast<int>(unread);
        return;
    }
    uint32_t position = 0;
    dos.seek_file(run.archive_handle, static_cast<int32_t>(archive_cursor), SeekMethod::FROM_START, position);
    empty_input(in);
}

}  // namespace morva
