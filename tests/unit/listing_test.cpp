// The listing: the fixed-width number routines, the rows and the totals,
// checked byte for byte and against the column layout of the header lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/member_header.h"
#include "base/messages.h"
#include "driver/listing.h"
#include "support/fake_dos.h"

namespace {

using testing_support::FakeDos;

// Each test starts from reset_run on its own FakeDos, whose console string collects everything the
// listing prints.
struct Listing : ::testing::Test {
    FakeDos fake;
    void SetUp() override { testing_support::reset_run(fake); }

    // Buffered messages are flushed first so that the console holds all printed text. The console
    // is then emptied, so the next call returns only newer output.
    std::string take_output() {
        morva::flush_messages();
        std::string out = fake.console;
        fake.console.clear();
        return out;
    }

    // Packs a date in the 16-bit DOS layout: years since 1980 from bit 9 up, the month in bits 5
    // to 8 and the day in bits 0 to 4. date(1991, 3, 15) gives 11 << 9 | 3 << 5 | 15 = 5743.
    static uint16_t date(int year, int month, int day) {
        return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
    }
    // Hours go from bit 11 up, minutes in bits 5 to 10, and seconds halved in bits 0 to 4, so an
    // odd second is lost. time(13, 45, 30) stores 15 in the low bits, and the row shows 30 again.
    static uint16_t time(int hours, int minutes, int seconds) {
        return static_cast<uint16_t>(hours << 11 | minutes << 5 | seconds / 2);
    }

    // Fills the shared member_header that list_member reads. The name must fit in h.name.
    void set_member(const char* name, uint8_t method, uint32_t original, uint32_t compressed,
                    uint16_t d = 0, uint16_t t = 0, uint16_t crc = 0) {
        morva::MemberHeader& h = morva::member_header;
        // Zeroing first leaves no bytes behind from a longer earlier name, and it supplies the
        // terminator that memcpy does not copy.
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
        // Both ends count from 1 and are inclusive: columns(s, 14, 24) is the 11 characters at
        // indexes 13 to 23.
        return line.substr(first - 1, last - first + 1);
    }

    static std::string expand_tabs(const std::string& line) {
        std::string out;
        for (char c : line) {
            if (c == '\t') {
                // A tab pads to the next multiple of 8 and always adds at least one space. After
                // the 8 characters of Filename it adds 8 spaces, so Length starts at column 17.
                do out += ' ';
                while (out.size() % 8 != 0);
            } else {
                out += c;
            }
        }
        return out;
    }
};

// A row's fields, as list_member prints them for one member: sizes,
// ratios, dates, times and CRCs at the edges of their forms.
TEST_F(Listing, RowFieldsShowEveryNumberInItsColumn) {
    struct Field {
        const char* what;
        uint32_t original, compressed;
        uint16_t date, time, crc;
        size_t first, last;  // the field's columns in the row (from 1)
        const char* shown;
    };
    const uint16_t d = date(1991, 3, 15), t = time(13, 45, 30);
    const Field cases[] = {
        // The length column (the size column is the same field).
        {"length 0 shows a 0 last", 0, 0, d, t, 0, 14, 24, "        0  "},
        {"length below 10", 7, 7, d, t, 0, 14, 24, "        7  "},
        {"inner zeros stay digits", 10203, 10203, d, t, 0, 14, 24, "    10203  "},
        {"eight digits", 12345678, 1, d, t, 0, 14, 24, " 12345678  "},
        {"nine digits take the leading space", 123456789, 1, d, t, 0, 14, 24, "123456789  "},
        {"ten digits take a trailing space", 4294967295u, 1, d, t, 0, 14, 24, "4294967295 "},
        {"size column", 1, 4294967295u, d, t, 0, 33, 43, "4294967295 "},
        // The ratio: the part saved, rounded up.
        {"ratio, 44.1 % saved rounds up", 1000, 559, d, t, 0, 44, 48, " 45% "},
        {"ratio, half", 1000, 500, d, t, 0, 44, 48, " 50% "},
        {"ratio, 10 to 7", 10, 7, d, t, 0, 44, 48, " 30% "},
        {"ratio, one digit", 1000, 930, d, t, 0, 44, 48, "  7% "},
        {"ratio, nothing saved", 1000, 1000, d, t, 0, 44, 48, "  0% "},
        {"ratio, empty member", 0, 0, d, t, 0, 44, 48, "  0% "},
        {"ratio, empty member with data", 0, 5, d, t, 0, 44, 48, "  0% "},
        {"ratio, grown under 1 %", 1000, 1005, d, t, 0, 44, 48, "  0% "},
        {"ratio, 99 %", 1000, 10, d, t, 0, 44, 48, " 99% "},
        {"ratio, under 1 % left", 1000, 1, d, t, 0, 44, 48, " 100 "},
        {"ratio, grown 1 %", 1000, 1010, d, t, 0, 44, 48, " -1% "},
        {"ratio, grown 9 %", 1000, 1090, d, t, 0, 44, 48, " -9% "},
        {"ratio, grown 10 %", 1000, 1100, d, t, 0, 44, 48, " --% "},
        {"ratio, grown hugely", 1, 4294967295u, d, t, 0, 44, 48, " --% "},
        // size * 100 exceeds 32 bits here; the ratio must still be right.
        {"ratio of a large member", 100000000, 50000000, d, t, 0, 44, 48, " 50% "},
        {"ratio of a large grown member", 3000000000u, 4000000000u, d, t, 0, 44, 48, " --% "},
        // Dates as month-day-year, years from 2000 by their last two digits.
        {"date", 1, 1, d, t, 0, 49, 58, "  03-15-91"},
        {"date of zeros", 1, 1, 0, t, 0, 49, 58, "  00-00-80"},
        {"date in 2000", 1, 1, date(2000, 1, 2), t, 0, 49, 58, "  01-02-00"},
        {"last date", 1, 1, date(2107, 12, 31), t, 0, 49, 58, "  12-31-07"},
        {"time", 1, 1, d, t, 0, 59, 68, "  13:45:30"},
        {"time of zeros", 1, 1, d, 0, 0, 59, 68, "  00:00:00"},
        {"last time", 1, 1, d, time(23, 59, 58), 0, 59, 68, "  23:59:58"},
        {"CRC with leading zero", 1, 1, d, t, 0x0A0F, 69, 74, "  0A0F"},
        {"CRC of zeros", 1, 1, d, t, 0, 69, 74, "  0000"},
        {"CRC of all digits", 1, 1, d, t, 0xFFFF, 69, 74, "  FFFF"},
    };
    // With the header marked as printed, list_member writes only the row. Each output is then one
    // line of 76 bytes: 74 columns and a CRLF.
    morva::listing_totals.header_printed = true;  // rows only
    for (const Field& c : cases) {
        // Method 2 is fixed here because only the number fields are under test.
        set_member("M", 2, c.original, c.compressed, c.date, c.time, c.crc);
        morva::list_member();
        const std::string row = take_output();
        // A row of the wrong length would put every column in the wrong place, so the test stops
        // at the first such case.
        ASSERT_EQ(row.size(), 76u) << c.what << ": " << row;
        EXPECT_EQ(columns(row, c.first, c.last), c.shown) << c.what;
    }
}

// The totals line: the count in at least four digits, sums beside the
// columns' sizes; counts and sums past the fields' widths are shown whole,
// never cut to their last digits or wrapped at 32 bits.
TEST_F(Listing, TotalsAreShownWhole) {
    const struct {
        const char* what;
        int members;
        uint32_t original, compressed;  // of each member
        const char* totals;
    } cases[] = {
        {"one member", 1, 10, 5, "0001" "         " "       10  " "        " "        5  " " " "50%\r\n"},
        {"four digits", 1234, 0, 0, "1234" "         " "        0  " "        " "        0  " " " " 0%\r\n"},
        {"10,000 members", 10000, 0, 0, "10000" "         " "        0  " "        " "        0  " " " " 0%\r\n"},
        {"10,005 members", 10005, 1, 1, "10005" "         " "    10005  " "        " "    10005  " " " " 0%\r\n"},
        {"sums over 2^32", 2, 3000000000u, 1500000000u,
         "0002" "         " "6000000000 " "        " "3000000000 " " " "50%\r\n"},
        {"sums of eleven digits", 5, 4000000000u, 1000u,
         "0005" "         " "20000000000 " "        " "     5000  " " " "100\r\n"},
    };
    for (const auto& c : cases) {
        // Each case lists its members from a fresh reset, so the totals count only that case's
        // rows.
        testing_support::reset_run(fake);
        morva::listing_totals.header_printed = true;
        for (int i = 0; i < c.members; i++) {
            set_member("M", 2, c.original, c.compressed);
            morva::list_member();
            // The console is drained every 1000 rows so that thousands of rows never pile up in
            // it. The rows are not checked here.
            if (i % 1000 == 0) take_output();
        }
        // The last rows are drained so that the next take_output holds only what print_totals
        // writes.
        take_output();
        morva::print_totals();
        const std::string out = take_output();
        // print_totals begins with a line of dashes, so the text after its first CRLF is the
        // totals line alone.
        EXPECT_EQ(out.substr(out.find("\r\n") + 2), c.totals) << c.what;
    }
}

TEST_F(Listing, FirstRowBringsTheHeaderLines) {
    // Method 3 shows as Packed. Going from 1000 to 559 saves 44.1 %, which rounds up to 45 %.
    set_member("README.TXT", 3, 1000, 559, date(1991, 3, 15), time(13, 45, 30), 0xBEEF);
    morva::list_member();
    EXPECT_EQ(take_output(),
              "\r\nFilename\tLength\t Method     Size   Ratio    Date      Time    CRC\r\n"
              "--------\t------\t ------    ------  -----    ----      ----    ---\r\n"
              // name (13) | length (11) | method (8) | size (11) | ratio | date | time | CRC
              "README.TXT   " " " "    1000" "  " " Packed " " " "     559" "  " " " "45%" " "
              "  03-15-91" "  13:45:30" "  BEEF\r\n");
    // The first row sets header_printed, so the second row below comes without the header lines.
    EXPECT_TRUE(morva::listing_totals.header_printed);

    set_member("A", 4, 0, 0, date(2000, 1, 2), 0, 0x0A0F);
    morva::list_member();
    EXPECT_EQ(take_output(), "A            " " " "       0" "  " "Squeezed" " " "       0" "  " " " " 0%" " "
                             "  01-02-00" "  00:00:00" "  0A0F\r\n");
}

TEST_F(Listing, ColumnsFollowTheHeaderTitles) {
    // The 12-character name fills the name field apart from its separating space. Going from
    // 87654321 to 1234 leaves less than 1 %, so the ratio shows 100.
    set_member("TWELVECHARS1", 8, 87654321, 1234, date(1999, 12, 31), time(23, 59, 58), 0x1234);
    morva::list_member();
    std::string out = take_output();
    // The output opens with a CRLF, so the title line runs from index 2 to the next CRLF.
    size_t first_end = out.find("\r\n", 2);
    size_t second_end = out.find("\r\n", first_end + 2);
    std::string title = expand_tabs(out.substr(2, first_end - 2));
    std::string dashes = expand_tabs(out.substr(first_end + 2, second_end - first_end - 2));
    // The row is the text after the dash line, without its final CRLF.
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
    // Without its CRLF the row is 74 characters long, ending at the last column of the CRC field.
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
    // Only rows are printed, and each name field is the first 13 characters of its row.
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
    // Rows only. The method field is columns 25 to 32, and every name, Unknown included, is padded
    // to fill all eight.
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
    // The rows are drained so that the comparison below sees only the output of print_totals.
    take_output();
    morva::print_totals();
    // The ratio comes from the sums: 560 left out of 1060 saves 47.2 %, which rounds up to 48 %.
    // The count is shown in four digits as 0007.
    EXPECT_EQ(take_output(),
              "----            ------             ------  -----\r\n"
              // count | 9 spaces | length field | 8 spaces | size field | space | ratio
              "0007" "         " " " "    1060" "  " "        " " " "     560" "  " " " "48%\r\n");
    // Besides printing them, listing_totals keeps the raw count and both sums.
    EXPECT_EQ(morva::listing_totals.member_count, 7);
    EXPECT_EQ(morva::listing_totals.total_length, 1060u);
    EXPECT_EQ(morva::listing_totals.total_size, 560u);
}

}  // namespace
