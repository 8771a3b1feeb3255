// Reading the archive comment from the trailer at the end of the file.
//
// One read of the file's last 1032 bytes (fewer for a short file), a single
// forward search for the last signature in it, one seek to the record the
// pointer names and one read of that record. Anything that does not fit -
// no signature, a pointer before the start of the file, a record that the
// file cannot supply whole, a non-zero byte 35 - simply means there is no
// comment; nothing is reported. The comment comes from the archive, so it
// is shown with control bytes as '?'.
#include "archive/trailer.h"

#include "archive/byte_source.h"
#include "archive/member_header.h"
#include "base/arc_format.h"
#include "base/le.h"
#include "base/messages.h"
#include "base/run_state.h"
#include "platform/dos.h"

namespace morva {

int find_last_signature(const uint8_t* data, uint32_t n) {
    int last = -1;
    if (n < 8) return last;
    for (uint32_t i = 0; i <= n - 8; i++) {
        if (data[i] == TRAILER_SIGNATURE[0] && data[i + 1] == TRAILER_SIGNATURE[1] &&
            data[i + 2] == TRAILER_SIGNATURE[2] && data[i + 3] == TRAILER_SIGNATURE[3])
            last = static_cast<int>(i);
    }
    return last;
}

void show_archive_comment(uint32_t length) {
    uint8_t* buffer = byte_source.input_buffer;
    uint32_t n = length > TRAILER_SEARCH_SIZE ? TRAILER_SEARCH_SIZE : length;
    if (n < TRAILER_MIN_TAIL) return;

    uint32_t position = 0;
    if (dos.seek_file(run.archive_handle, -static_cast<int32_t>(n), SeekMethod::FROM_END, position) != 0)
        return;
    long got = dos.read_file(run.archive_handle, buffer, n);
    // Search only what was read: the buffer beyond it holds stale data.
    if (got <= 0) return;

    int at = find_last_signature(buffer, static_cast<uint32_t>(got));
    if (at < 0) return;
    uint32_t pointer = load_le32(buffer + at + sizeof TRAILER_SIGNATURE);

    uint32_t record = pointer + archive_start() - COMMENT_POINTER_BIAS;
    if (dos.seek_file(run.archive_handle, static_cast<int32_t>(record), SeekMethod::FROM_START, position) != 0)
        return;
    if (position >= 0x80000000u) return;

    // A record cut short by the end of the file is no record.
    if (dos.read_file(run.archive_handle, buffer, COMMENT_RECORD_SIZE) != COMMENT_RECORD_SIZE) return;
    if (buffer[COMMENT_RECORD_NUL_AT] != 0) return;
    buffer[COMMENT_TEXT_SIZE] = 0;
    print_text(" - ");
    print_shown(reinterpret_cast<const char*>(buffer));
}

}  // namespace morva
