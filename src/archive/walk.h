// The member walk over the archive appended to the program.
#pragma once

#include <cstdint>

namespace morva {

constexpr uint8_t HEADER_MARK = 0x1A;
constexpr int NAME_FIELD_SIZE = 13;

// The one in-memory header record; fields in file order.
struct MemberHeader {
    uint8_t method = 0;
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

// The stub's own length: where the first member header is. Read through a
// volatile pointer because the build patches the value after linking.
uint32_t archive_start();

void walk_archive(const char* path, uint32_t length);
int read_member_header();
void skip_member_data();

// "MORVA: " + path + " - error in archive.", exit code 5.
[[noreturn]] void archive_error();

}  // namespace morva
