// The view mode's listing: one fixed-column row per member and a totals line.
//
// Numbers go out through the small fixed-width routines below rather than a
// formatted-print facility, so the stub carries no printf and every column
// is exactly where the header lines put it.
#pragma once

#include <cstdint>

namespace morva {

struct ListingTotals {
    bool header_printed = false;
    uint16_t member_count = 0;
    uint32_t total_length = 0;  // sum of original sizes, wrapping at 2^32
    uint32_t total_size = 0;    // sum of compressed sizes, wrapping at 2^32
};

extern ListingTotals listing_totals;

// The row for the member in member_header, after the header lines when
// none have been printed yet.
void list_member();
// The dash line and the totals line.
void print_totals();

}  // namespace morva
