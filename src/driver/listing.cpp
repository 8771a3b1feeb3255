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

#include "driver/path_map.h"

#include <cstring>

#include "archive/member_header.h"
#include "base/methods.h"
#include "base/ascii.h"
#include "base/messages.h"
#include "driver/path_map.h"

namespace morva {

ListingTotals listing_totals;

namespace {

const char HEX_DIGITS[] = "0123456789ABCDEF";

// The saved part in whole percent: 100 - floor(size * 100 / length), or 0
// for an empty member; negative for a member that grew. The totals' sums
// are 64-bit: both are halved until size * 100 cannot overflow, which
// moves the ratio by far less than the percent it is shown in.
int32_t saved_percent(uint64_t size, uint64_t length) {
    while (size > UINT64_MAX / 100) {
        size >>= 1;
        length >>= 1;
    }
    if (length == 0) return 0;
    uint64_t kept = size * 100 / length;
    if (kept > 100000) kept = 100000;  // any large growth shows the same way
    return 100 - static_cast<int32_t>(kept);
}

// The decimal digits of x into 'digits' (at least 'width', leading zeros
// filling), terminated; returns the count.
int format_decimal(uint64_t x, int width, char (&digits)[21]) {
    char reversed[20];
    int n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + x % 10);
        x /= 10;
    } while (x != 0);
    while (n < width) reversed[n++] = '0';
    for (int i = 0; i < n; i++) digits[i] = reversed[n - 1 - i];
    digits[n] = '\0';
    return n;
}

void print_digit(uint16_t n) { print_char(static_cast<char>('0' + n % 10)); }

void print_two_digits(uint16_t n) {
    print_digit(static_cast<uint16_t>(n / 10));
    print_digit(n);
}

// At least four digits, leading zeros filling; a larger count in full.
void print_count(uint64_t n) {
    char digits[21];
    format_decimal(n, 4, digits);
    print_text(digits);
}

void print_dashes(int16_t n) {
    for (; n > 0; n--) print_char('-');
}

// Space, the value right-aligned in 8 positions, two spaces: 11 characters.
// Values of 9 and 10 digits (any 32-bit size) take the leading space and
// then one trailing space, so the field keeps its width and every digit is
// shown; a total of more digits widens the field the same way.
void print_size_field(uint64_t x) {
    char digits[21];
    const int n = format_decimal(x, 1, digits);
    if (n <= 8) {
        print_spaces(static_cast<int16_t>(9 - n));
        print_text(digits);
        print_spaces(2);
    } else {
        print_text(digits);
        print_spaces(n == 9 ? 2 : 1);
    }
}

// The part saved, in whole percent rounded up, in 3 characters (see the
// top of the file for the forms outside 0 to 99).
void print_ratio(uint64_t size, uint64_t length) {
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
    // A member the path map puts elsewhere: its path on a line of its own,
    // so the columns stay as they are.
    if (READS_PATH_MAP && path_map.entry == MapEntry::PATH && !same_text(path_map.path, h.name)) {
        print_text("  -> ");
        print_shown(path_map.path);
        print_newline();
    }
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

    print_count(listing_totals.member_count);
    print_spaces(9);
    print_size_field(listing_totals.total_length);
    print_spaces(8);
    print_size_field(listing_totals.total_size);
    print_char(' ');
    print_ratio(listing_totals.total_size, listing_totals.total_length);
    print_newline();
}

}  // namespace morva
