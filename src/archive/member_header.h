// The member headers of the archive appended to the program, read one after
// another: the pull side of the walk (driver/walk.cpp holds the loop).
#pragma once

#include <cstdint>

#include "archive/byte_source.h"
#include "base/arc_format.h"

namespace morva {

// The one in-memory header record; fields in file order.
struct MemberHeader {
    uint8_t method = METHOD_END;
    char name[NAME_FIELD_SIZE] = {};
    uint32_t compressed_size = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    uint16_t crc = 0;
    uint32_t original_size = 0;
};

extern MemberHeader member_header;
// Absolute file offset of the next header once a header has been read.
extern uint32_t archive_cursor;

// The stub's length: where the first member header is. Read through a
// volatile object because the build stamps the value after linking.
uint32_t archive_start();

// For a program that walks an archive other than its own file (morva-make
// -l and -t): the first header is at 'start' of that file from now on,
// instead of at the stamped length. The stub never calls it.
void set_archive_start(uint32_t start);

// Positions the byte source at the first header.
void go_to_first_header();

// Reads the next header into member_header and moves archive_cursor past
// its data: true for a member, false at the end marker. Bytes that do not
// start a header are passed over. Ends the run with the archive error when
// the file ends first, or when the header or its data would reach past the
// last 32-bit position.
bool read_member_header();

// Passes over the rest of the current member in 'in', 'unread' bytes:
// within the buffer when it holds them all, otherwise by one seek to
// archive_cursor.
void skip_member_data(ByteSource& in, uint32_t unread);

// "MORVA: " + own path + " - error in archive.", exit code 5.
[[noreturn]] void archive_error();

// Puts the archive layer's state back to its start-of-run value: the byte
// source, the header record and cursor, and a start set_archive_start gave.
void reset_archive_state();

}  // namespace morva
