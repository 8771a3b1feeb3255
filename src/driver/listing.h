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

// Number routines; all print to the message handle.
void print_digit(uint16_t n);
void print_two_digits(uint16_t n);
void print_four_digits(uint16_t n);
void print_dashes(int16_t n);
// Space, the value right-aligned in 8 positions, two spaces: 11 characters.
// Values of 9 and 10 digits take the leading space and then one trailing
// space, so the field keeps its width and every digit is shown.
void print_size_field(uint32_t x);
// The part saved, in whole percent rounded up, in 3 characters (see .cpp
// for the forms outside 0 to 99).
void print_ratio(uint32_t size, uint32_t length);
void print_stamp(uint16_t a, uint16_t b, uint16_t c, char separator);

}  // namespace morva
