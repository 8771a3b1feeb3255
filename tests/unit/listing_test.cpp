// The listing: the fixed-width number routines, the rows and the totals,
// checked byte for byte and against the column layout of the header lines.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "archive/member_header.h"
#include "base/messages.h"
#include "driver/listing.h"
#include "support/fake_dos.h"

namespace {

using testing_support::FakeDos;

struct Listing : ::testing::Test {
    FakeDos fake;
    void SetUp() override { testing_support::reset_run(fake); }

    std::string take_output() {
        morva::flush_messages();
        std::string out = fake.console;
        fake.console.clear();
        return out;
    }

    static uint16_t date(int year, int month, int day) {
        return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
    }
    static uint16_t time(int hours, int minutes, int seconds) {
        return static_cast<uint16_t>(hours << 11 | minutes << 5 | seconds / 2);
    }

    void set_member(const char* name, uint8_t method, uint32_t original, uint32_t compressed,
                    uint16_t d = 0, uint16_t t = 0, uint16_t crc = 0) {
        morva::MemberHeader& h = morva::member_header;
        std::memset(h.name, 0, sizeof h.name);
        std::memcpy(h.name, name, std::strlen(name));
        h.method = method;
        h.original_size = original;
        h.compressed_size = compressed;
        h.date = d;
        h.time = t;
        h.crc = crc;
    }

    // The line's text from column 'first' to 'last' (counted from 1).
    static std::string columns(const std::string& line, size_t first, size_t last) {
        return line.substr(first - 1, last - first + 1);
    }

    static std::string expand_tabs(const std::string& line) {
        std::string out;
        for (char c : line) {
            if (c == '\t') {
                do out += ' ';
                while (out.size() % 8 != 0);
            } else {
                out += c;
            }
        }
        return out;
    }
};

struct NumberCase {
    const char* what;
    std::function<void()> print;
    const char* expected;
};

TEST_F(Listing, NumberRoutines) {
    const NumberCase cases[] = {
        {"digit", [] { morva::print_digit(7); }, "7"},
        {"digit takes n mod 10", [] { morva::print_digit(123); }, "3"},
        {"two digits, leading zero", [] { morva::print_two_digits(5); }, "05"},
        {"two digits", [] { morva::print_two_digits(42); }, "42"},
        {"two digits of 3-digit value", [] { morva::print_two_digits(123); }, "23"},
        {"four digits", [] { morva::print_four_digits(7); }, "0007"},
        {"four digits full", [] { morva::print_four_digits(1234); }, "1234"},
        {"four digits of 5-digit value", [] { morva::print_four_digits(65535); }, "5535"},
        {"dashes", [] { morva::print_dashes(5); }, "-----"},
        {"no dashes for 0", [] { morva::print_dashes(0); }, ""},
        {"no dashes for negative", [] { morva::print_dashes(-3); }, ""},
        {"size 0 shows a 0 last", [] { morva::print_size_field(0); }, "        0  "},
        {"size below 10", [] { morva::print_size_field(7); }, "        7  "},
        {"inner zeros stay digits", [] { morva::print_size_field(10203); }, "    10203  "},
        {"eight digits", [] { morva::print_size_field(12345678); }, " 12345678  "},
        {"nine digits take the leading space", [] { morva::print_size_field(123456789); }, "123456789  "},
        {"ten digits take a trailing space", [] { morva::print_size_field(4294967295u); }, "4294967295 "},
        {"ratio, 44.1 % saved rounds up", [] { morva::print_ratio(559, 1000); }, "45%"},
        {"ratio, half", [] { morva::print_ratio(500, 1000); }, "50%"},
        {"ratio, 10 to 7", [] { morva::print_ratio(7, 10); }, "30%"},
        {"ratio, one digit", [] { morva::print_ratio(930, 1000); }, " 7%"},
        {"ratio, nothing saved", [] { morva::print_ratio(1000, 1000); }, " 0%"},
        {"ratio, empty member", [] { morva::print_ratio(0, 0); }, " 0%"},
        {"ratio, empty member with data", [] { morva::print_ratio(5, 0); }, " 0%"},
        {"ratio, grown under 1 %", [] { morva::print_ratio(1005, 1000); }, " 0%"},
        {"ratio, 99 %", [] { morva::print_ratio(10, 1000); }, "99%"},
        {"ratio, under 1 % left", [] { morva::print_ratio(1, 1000); }, "100"},
        {"ratio, grown 1 %", [] { morva::print_ratio(1010, 1000); }, "-1%"},
        {"ratio, grown 9 %", [] { morva::print_ratio(1090, 1000); }, "-9%"},
        {"ratio, grown 10 %", [] { morva::print_ratio(1100, 1000); }, "--%"},
        {"ratio, grown hugely", [] { morva::print_ratio(4294967295u, 1); }, "--%"},
        // size * 100 exceeds 32 bits here; the ratio must still be right.
        {"ratio of a large member", [] { morva::print_ratio(50000000, 100000000); }, "50%"},
        {"ratio of a large grown member", [] { morva::print_ratio(4000000000u, 3000000000u); }, "--%"},
        {"stamp", [] { morva::print_stamp(3, 15, 91, '-'); }, "  03-15-91"},
        {"stamp of zeros", [] { morva::print_stamp(0, 0, 0, ':'); }, "  00:00:00"},
    };
    for (const NumberCase& c : cases) {
        c.print();
        EXPECT_EQ(take_output(), c.expected) << c.what;
    }
}

TEST_F(Listing, FirstRowBringsTheHeaderLines) {
    set_member("README.TXT", 3, 1000, 559, date(1991, 3, 15), time(13, 45, 30), 0xBEEF);
    morva::list_member();
    EXPECT_EQ(take_output(),
              "\r\nFilename\tLength\t Method     Size   Ratio    Date      Time    CRC\r\n"
              "--------\t------\t ------    ------  -----    ----      ----    ---\r\n"
              // name (13) | length (11) | method (8) | size (11) | ratio | date | time | CRC
              "README.TXT   " " " "    1000" "  " " Packed " " " "     559" "  " " " "45%" " "
              "  03-15-91" "  13:45:30" "  BEEF\r\n");
    EXPECT_TRUE(morva::listing_totals.header_printed);

    set_member("A", 4, 0, 0, date(2000, 1, 2), 0, 0x0A0F);
    morva::list_member();
    EXPECT_EQ(take_output(), "A            " " " "       0" "  " "Squeezed" " " "       0" "  " " " " 0%" " "
                             "  01-02-00" "  00:00:00" "  0A0F\r\n");
}

TEST_F(Listing, ColumnsFollowTheHeaderTitles) {
    set_member("TWELVECHARS1", 8, 87654321, 1234, date(1999, 12, 31), time(23, 59, 58), 0x1234);
    morva::list_member();
    std::string out = take_output();
    size_t first_end = out.find("\r\n", 2);
    size_t second_end = out.find("\r\n", first_end + 2);
    std::string title = expand_tabs(out.substr(2, first_end - 2));
    std::string dashes = expand_tabs(out.substr(first_end + 2, second_end - first_end - 2));
    std::string row = out.substr(second_end + 2, out.size() - second_end - 4);

    const struct {
        const char* title;
        size_t first, last;   // where the title stands
        size_t row_first, row_last;  // the row's field under it
        const char* row_text;
    } layout[] = {
        {"Filename", 1, 8, 1, 13, "TWELVECHARS1 "},
        {"Length", 17, 22, 14, 24, " 87654321  "},
        {"Method", 26, 31, 25, 32, "Crunched"},
        {"Size", 37, 40, 33, 43, "     1234  "},
        {"Ratio", 44, 48, 44, 48, " 100 "},
        {"Date", 53, 56, 49, 58, "  12-31-99"},
        {"Time", 63, 66, 59, 68, "  23:59:58"},
        {"CRC", 71, 73, 69, 74, "  1234"},
    };
    for (const auto& f : layout) {
        EXPECT_EQ(columns(title, f.first, f.last), f.title);
        EXPECT_EQ(columns(dashes, f.first, f.last), std::string(f.last - f.first + 1, '-')) << f.title;
        EXPECT_EQ(columns(row, f.row_first, f.row_last), f.row_text) << f.title;
    }
    EXPECT_EQ(row.size(), 74u);
}

TEST_F(Listing, NamesArePaddedToThirteenAndShownSafely) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"ABCDEFGHIJKL", "ABCDEFGHIJKL "},
        {"A", "A            "},
        {"X\x1B[2J", "X?[2J        "},
        {"DEL\x7F", "DEL?         "},
    };
    morva::listing_totals.header_printed = true;  // rows only
    for (const auto& c : cases) {
        set_member(c.name, 2, 1, 1);
        morva::list_member();
        EXPECT_EQ(take_output().substr(0, 13), c.shown) << c.shown;
    }
}

TEST_F(Listing, MethodNames) {
    const struct {
        uint8_t method;
        const char* name;
    } cases[] = {{1, " Stored "}, {2, " Stored "}, {3, " Packed "}, {4, "Squeezed"},  {5, "crunched"},
                 {6, "crunched"}, {7, "Unknown "}, {8, "Crunched"}, {9, "Squashed"}, {10, "Unknown "},
                 {11, "Unknown "}};
    morva::listing_totals.header_printed = true;
    for (const auto& c : cases) {
        set_member("M", c.method, 5, 5);
        morva::list_member();
        EXPECT_EQ(columns(take_output(), 25, 32), c.name) << int(c.method);
    }
}

TEST_F(Listing, TotalsCountAndRatioOfTheSums) {
    morva::listing_totals.header_printed = true;
    // 1000 -> 500 (50 %) and six members of 10 -> 10 (0 %): an average of
    // the rows would not give the 50 % of the sums 1060 -> 560 (48 %).
    set_member("HALF", 2, 1000, 500);
    morva::list_member();
    for (int i = 0; i < 6; i++) {
        set_member("SAME", 2, 10, 10);
        morva::list_member();
    }
    take_output();
    morva::print_totals();
    EXPECT_EQ(take_output(),
              "----            ------             ------  -----\r\n"
              // count | 9 spaces | length field | 8 spaces | size field | space | ratio
              "0007" "         " " " "    1060" "  " "        " " " "     560" "  " " " "48%\r\n");
    EXPECT_EQ(morva::listing_totals.member_count, 7);
    EXPECT_EQ(morva::listing_totals.total_length, 1060u);
    EXPECT_EQ(morva::listing_totals.total_size, 560u);
}

TEST_F(Listing, TotalsWrapAtThirtyTwoBits) {
    morva::listing_totals.header_printed = true;
    set_member("BIG1", 2, 0xFFFFFFF0u, 0x80000000u);
    morva::list_member();
    set_member("BIG2", 2, 0x20, 0x80000001u);
    morva::list_member();
    EXPECT_EQ(morva::listing_totals.total_length, 0x10u);
    EXPECT_EQ(morva::listing_totals.total_size, 1u);
}

}  // namespace
