// The member walk: title line, comment, then one header after another from
// ARCHIVE_START to the end marker.
//
// Bytes that do not start a header are passed over, so a stray byte left
// before a header (or a seek that lands short of it) costs nothing. A member
// that is not decoded is passed over within the buffer or by one seek to
// archive_cursor, never read.
#include "archive/walk.h"

#include <cstring>

#include "archive/byte_source.h"
#include "archive/trailer.h"
#include "driver/listing.h"
#include "driver/member.h"
#include "driver/messages.h"
#include "driver/name_match.h"
#include "driver/run_state.h"
#include "platform/dos.h"

namespace morva {

MemberHeader member_header;
uint32_t archive_cursor = 0;

namespace {

// The stub's length, written into the finished binary after linking. The
// magic lets the stamping tool find the one place to patch. The length is
// four bytes, least significant first, whatever the machine's byte order.
struct StubStamp {
    char magic[12];
    uint8_t archive_start[4];
};

// Constant, so it lies in the program's read-only data; read through a
// volatile pointer, so the compiler cannot take the value from here.
extern "C" {
[[gnu::used]] const StubStamp morva_stub_stamp = {
    {'M', 'O', 'R', 'V', 'A', '-', 'S', 'T', 'U', 'B', '@', '#'}, {0, 0, 0, 0}};
}

constexpr int FULL_HEADER_BODY = 27;
constexpr int OLD_HEADER_BODY = 23;

// Header body bytes in file order: name, compressed size, date, time, CRC,
// original size.
void decode_header_body(const uint8_t* body) {
    MemberHeader& h = member_header;
    std::memcpy(h.name, body, NAME_FIELD_SIZE);
    auto word = [body](int at) { return static_cast<uint16_t>(body[at] | body[at + 1] << 8); };
    auto dword = [&word](int at) { return static_cast<uint32_t>(word(at) | static_cast<uint32_t>(word(at + 2)) << 16); };
    h.compressed_size = dword(13);
    h.date = word(17);
    h.time = word(19);
    h.crc = word(21);
    h.original_size = dword(23);
}

}  // namespace

uint32_t archive_start() {
    const volatile uint8_t* b = morva_stub_stamp.archive_start;
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

void archive_error() { fatal_exit(run.own_path, " - error in archive.", 5); }

int read_member_header() {
    int b = next_archive_byte();
    for (;;) {
        if (b == END_OF_DATA) archive_error();
        archive_cursor++;
        if (b != HEADER_MARK) {
            b = next_archive_byte();
            continue;
        }
        int method = next_archive_byte();
        if (method == END_OF_DATA) archive_error();
        archive_cursor++;
        if (method > 11) {
            // The method byte may itself be the marker of the real header.
            b = method;
            archive_cursor--;
            continue;
        }
        member_header.method = static_cast<uint8_t>(method);
        break;
    }
    MemberHeader& h = member_header;
    if (h.method == 0) {
        if (listing_totals.header_printed) print_totals();
        return 0;
    }
    uint8_t body[FULL_HEADER_BODY] = {};
    if (h.method == 1) {
        read_archive_bytes(body, OLD_HEADER_BODY);
        archive_cursor += OLD_HEADER_BODY;
        decode_header_body(body);
        h.method = 2;
        h.original_size = h.compressed_size;
    } else {
        read_archive_bytes(body, FULL_HEADER_BODY);
        archive_cursor += FULL_HEADER_BODY;
        decode_header_body(body);
    }
    h.name[NAME_FIELD_SIZE - 1] = '\0';
    return 1;
}

void skip_member_data() {
    ByteSource& s = byte_source;
    uint32_t n = s.available > 0 ? static_cast<uint32_t>(s.available) : 0;
    if (n >= member_header.compressed_size) {
        s.read_pos += static_cast<int>(member_header.compressed_size);
        s.available -= static_cast<int>(member_header.compressed_size);
        return;
    }
    uint32_t position = 0;
    dos->seek_file(run.archive_handle, static_cast<int32_t>(archive_cursor), SeekMethod::FROM_START, position);
    empty_input();
}

void walk_archive(const char* path, uint32_t length) {
    print_newline();
    bool searching = run.spec_count != 0 || run.run_mode == RunMode::VIEW || run.test;
    print_text(searching ? "Searching: " : "Unarcing: ");
    print_text(path);

    listing_totals = ListingTotals{};
    show_archive_comment(length);
    archive_cursor = archive_start();
    uint32_t position = 0;
    dos->seek_file(run.archive_handle, static_cast<int32_t>(archive_cursor), SeekMethod::FROM_START, position);
    print_newline();
    empty_input();

    while (read_member_header()) {
        // Saturates: a size that wraps the 32-bit cursor would lead a skip
        // back to this header (a loop) instead of past the end.
        archive_cursor = archive_cursor + member_header.compressed_size < archive_cursor
                             ? UINT32_MAX
                             : archive_cursor + member_header.compressed_size;
        if (run.spec_count == 0) {
            process_member();
            continue;
        }
        char upper_name[NAME_FIELD_SIZE];
        std::memcpy(upper_name, member_header.name, NAME_FIELD_SIZE);
        upcase_ascii(upper_name);
        bool selected = false;
        for (int i = run.spec_count - 1; i >= 0 && !selected; i--)
            selected = match_name(run.file_specs[i], upper_name) != 0;
        if (selected)
            process_member();
        else
            skip_member_data();
    }
    dos->close_file(run.archive_handle);
}

}  // namespace morva
