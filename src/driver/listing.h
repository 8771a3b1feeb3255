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
    // 64 bits, so no count or sum an archive can hold wraps.
    uint64_t member_count = 0;
    uint64_t total_length = 0;  // sum of original sizes
    uint64_t total_size = 0;    // sum of compressed sizes
};

extern ListingTotals listing_totals;

// The row for the member in member_header, after the header lines when
// none have been printed yet.
void list_member();
// The dash line and the totals line.
void print_totals();

}  // namespace morva
