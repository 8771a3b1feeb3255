// The listing report of view mode.
//
// Rows are printed as members are met; the totals are kept in
// listing_totals, which the walk resets before the first header and which
// decides at the end marker whether a totals line is due at all.
//
// The ratio field has three characters. Values 0 to 99 print as a
// right-aligned percentage (" 7%", "45%"). A member that shrank to under
// 1 % of its size saves 100 % after rounding up and prints as "100". A
// member that grew saves a negative part: one to nine percent print as
// "-1%" to "-9%", ten percent or more as "--%".
#include "driver/listing.h"

#include <cstring>

#include "archive/member_header.h"
#include "base/methods.h"
#include "base/messages.h"

namespace morva {

ListingTotals listing_totals;

namespace {

const char HEX_DIGITS[] = "0123456789ABCDEF";

// The saved part in whole percent: 100 - floor(size * 100 / length), or 0
// for an empty member; negative for a member that grew.
int32_t saved_percent(uint32_t size, uint32_t length) {
    if (length == 0) return 0;
    uint64_t kept = static_cast<uint64_t>(size) * 100 / length;
    if (kept > 100000) kept = 100000;  // any large growth shows the same way
    return 100 - static_cast<int32_t>(kept);
}

void print_digit(uint16_t n) { print_char(static_cast<char>('0' + n % 10)); }

void print_two_digits(uint16_t n) {
    print_digit(static_cast<uint16_t>(n / 10));
    print_digit(n);
}

void print_four_digits(uint16_t n) {
    print_two_digits(static_cast<uint16_t>(n / 100));
    print_two_digits(static_cast<uint16_t>(n % 100));
}

void print_dashes(int16_t n) {
    for (; n > 0; n--) print_char('-');
}

// Space, the value right-aligned in 8 positions, two spaces: 11 characters.
// Values of 9 and 10 digits take the leading space and then one trailing
// space, so the field keeps its width and every digit is shown.
void print_size_field(uint32_t x) {
    // Ten digit positions (enough for any 32-bit value) and two spaces.
    // Leading zeros become spaces; the last position is always a digit.
    char field[13];
    uint32_t rest = x;
    for (int i = 9; i >= 0; i--) {
        field[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    for (int i = 0; i < 9 && field[i] == '0'; i++) field[i] = ' ';
    field[10] = ' ';
    field[11] = ' ';
    field[12] = '\0';
    if (field[0] == ' ') {
        print_text(field + 1);  // space, eight positions, two spaces
    } else {
        field[11] = '\0';  // ten digits take the first trailing space
        print_text(field);
    }
}

// The part saved, in whole percent rounded up, in 3 characters (see the
// top of the file for the forms outside 0 to 99).
void print_ratio(uint32_t size, uint32_t length) {
    int32_t r = saved_percent(size, length);
    if (r >= 0 && r <= 99) {
        print_char(r >= 10 ? static_cast<char>('0' + r / 10) : ' ');
        print_digit(static_cast<uint16_t>(r));
        print_char('%');
    } else if (r == 100) {
        print_text("100");
    } else if (r >= -9) {
        print_char('-');
        print_digit(static_cast<uint16_t>(-r));
        print_char('%');
    } else {
        print_text("--%");
    }
}

void print_stamp(uint16_t a, uint16_t b, uint16_t c, char separator) {
    print_spaces(2);
    print_two_digits(a);
    print_char(separator);
    print_two_digits(b);
    print_char(separator);
    print_two_digits(c);
}

}  // namespace

void list_member() {
    if (!listing_totals.header_printed) {
        listing_totals.header_printed = true;
        print_line("\r\nFilename\tLength\t Method     Size   Ratio    Date      Time    CRC");
        print_line("--------\t------\t ------    ------  -----    ----      ----    ---");
    }
    listing_totals.member_count++;

    const MemberHeader& h = member_header;
    print_shown(h.name);
    print_spaces(static_cast<int16_t>(13 - std::strlen(h.name)));
    print_size_field(h.original_size);
    listing_totals.total_length += h.original_size;
    print_text(METHOD_TEXTS.listing_name[method_entry(h.method)]);
    print_size_field(h.compressed_size);
    listing_totals.total_size += h.compressed_size;
    print_char(' ');
    print_ratio(h.compressed_size, h.original_size);
    print_char(' ');
    print_stamp(static_cast<uint16_t>((h.date >> 5) & 0x0F), static_cast<uint16_t>(h.date & 0x1F),
                static_cast<uint16_t>((h.date >> 9) + 80), '-');
    print_stamp(static_cast<uint16_t>(h.time >> 11), static_cast<uint16_t>((h.time >> 5) & 0x3F),
                static_cast<uint16_t>((h.time & 0x1F) * 2), ':');
    print_spaces(2);
    for (int shift = 12; shift >= 0; shift -= 4) print_char(HEX_DIGITS[(h.crc >> shift) & 0x0F]);
    print_newline();
}

void print_totals() {
    print_dashes(4);
    print_spaces(12);
    print_dashes(6);
    print_spaces(13);
    print_dashes(6);
    print_spaces(2);
    print_dashes(5);
    print_newline();

    print_four_digits(listing_totals.member_count);
    print_spaces(9);
    print_size_field(listing_totals.total_length);
    print_spaces(8);
    print_size_field(listing_totals.total_size);
    print_char(' ');
    print_ratio(listing_totals.total_size, listing_totals.total_length);
    print_newline();
}

}  // namespace morva
