// The members of an archive as morva-make wrote it, read straight from
// its headers (base/arc_format.h): for the tests that check what was
// written rather than what a stub makes of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace testing_support {

struct ArcMember {
    std::string name;
    uint8_t method = 0;
    uint16_t date = 0, time = 0, crc = 0;
    uint32_t original_size = 0;
    Bytes data;  // as stored
};

// The members up to the end marker of the archive in 'file': at its start
// for a plain archive, else where the stub's stamp says. A header that
// cannot be read fails the test and ends the list.
std::vector<ArcMember> read_arc_members(const Bytes& file);

// The original bytes of stored (2), packed (3) or squeezed (4) member
// data; a fault in the data fails the test.
Bytes plain_member_bytes(const ArcMember& member);

}  // namespace testing_support
