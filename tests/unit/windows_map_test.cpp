// The Windows host's mapping, checked natively: names through code page 437
// and back (with the escape for what the code page lacks), the long path
// form, DOS date and time words against file times, and the command line
// split.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/windows_map.h"

using morva::FileTicks;

namespace {

// Checks the Windows host's mapping natively: names between code page 437 bytes and wide units,
// the extended path form, DOS date and time words against file ticks, and the command-line split.
// Each conversion signals refusal with SIZE_MAX, and the two wrappers turn that into a marker
// string so that each case compares one value. Name cases run in both directions. Time cases are
// checked against timegm and gmtime_r, shifted by 11644473600 seconds and scaled to 100-nanosecond
// ticks.
std::wstring to_wide(const std::string& bytes, size_t capacity = 1024) {
    std::vector<wchar_t> out(capacity);
    size_t n = morva::dos_to_wide(bytes.c_str(), out.data(), capacity);
    return n == SIZE_MAX ? L"<too long>" : std::wstring(out.data(), n);
}

// The wide length is passed explicitly rather than ended by a NUL, and the capacity counts output
// bytes including room for a terminating NUL, as the refusal cases below show.
std::string to_dos(const std::wstring& wide, size_t capacity = 1024) {
    std::vector<char> out(capacity);
    size_t n = morva::wide_to_dos(wide.data(), wide.size(), out.data(), capacity);
    return n == SIZE_MAX ? "<too long>" : std::string(out.data(), n);
}

// The size check shows that each byte from 0x20 to 0xFF becomes exactly one unit, which the
// indexing by byte minus 0x20 relies on.
TEST(WindowsNames, EveryPrintableByteIsItsGlyphAndBack) {
    std::string all;
    for (int c = 0x20; c <= 0xFF; c++) all.push_back(static_cast<char>(c));
    std::wstring wide = to_wide(all);
    ASSERT_EQ(wide.size(), all.size());
    EXPECT_EQ(wide[0x41 - 0x20], L'A');
    EXPECT_EQ(wide[0x7F - 0x20], 0x7F);
    EXPECT_EQ(wide[0x82 - 0x20], 0xE9);    // é
    EXPECT_EQ(wide[0xC9 - 0x20], 0x2554);  // ╔
    EXPECT_EQ(wide[0xFF - 0x20], 0xA0);    // no-break space
    EXPECT_EQ(to_dos(wide), all);
}

TEST(WindowsNames, UnitsOutsideTheCodePageTravelAsEscapesAndComeBack) {
    struct Case {
        const char* why;
        std::wstring wide;
        std::string dos;
    };
    // An escape is four bytes, each 0x10 plus one hex digit of the unit, high digit first: 0x141
    // has digits 0, 1, 4, 1 and so becomes 10h 11h 14h 11h. Because bytes 10h to 1Fh are
    // themselves escaped, any escape-shaped run in a name can only come from an escape.
    const Case cases[] = {
        {"a letter code page 437 lacks", L"\x141" L"od\x17A", "\x10\x11\x14\x11od\x10\x11\x17\x1A"},
        {"a character outside the basic plane, unit by unit", L"a\xD83D\xDE00",
         "a\x1D\x18\x13\x1D\x1D\x1E\x10\x10"},
        {"a C1 control", L"\x85", "\x10\x10\x18\x15"},
        {"controls 10h to 1Fh are escaped, so escapes stay unambiguous", L"\x10\x11\x12\x13",
         "\x10\x10\x11\x10\x10\x10\x11\x11\x10\x10\x11\x12\x10\x10\x11\x13"},
        {"controls below 10h stay bytes", L"\x01\x0F", "\x01\x0F"},
        {"code page letters stay single bytes", L"Z:\\caf\xE9\\\x2554", "Z:\\caf\x82\\\xC9"},
    };
    // Both directions are checked, so the encoder and the decoder must keep the same scheme.
    for (const Case& c : cases) {
        EXPECT_EQ(to_dos(c.wide), c.dos) << c.why;
        EXPECT_EQ(to_wide(c.dos), c.wide) << c.why;
    }
    // Fewer than four escape bytes in a row are bytes of their own.
    EXPECT_EQ(to_wide("\x10\x11\x12x"), std::wstring(L"\x10\x11\x12x"));
}

TEST(WindowsNames, ConversionsRefuseWhatDoesNotFit) {
    // Room for the text and its NUL exactly, then one less.
    EXPECT_EQ(to_wide("ABC", 4), L"ABC");
    EXPECT_EQ(to_wide("ABC", 3), L"<too long>");
    // Four escape bytes decode to a single unit, so a capacity of 2 (the unit and its NUL) is
    // enough.
    EXPECT_EQ(to_wide("\x10\x11\x14\x11", 2), L"\x141");
    EXPECT_EQ(to_dos(L"ABC", 4), "ABC");
    EXPECT_EQ(to_dos(L"ABC", 3), "<too long>");
    // One unit grows to four escape bytes, which with the NUL need 5; a capacity of 4 is refused.
    EXPECT_EQ(to_dos(L"\x141", 5), "\x10\x11\x14\x11");
    EXPECT_EQ(to_dos(L"\x141", 4), "<too long>");
}

// A path from the archive's path map: the output folder's bytes as code
// page 437 (escapes included), the rest as UTF-8, which must be valid.
TEST(WindowsNames, PathsWithAUtf8PartFromTheMap) {
    // The fourth argument is the byte offset where the UTF-8 part begins; SIZE_MAX means there is
    // none.
    auto convert = [](const std::string& bytes, size_t utf8_from) {
        std::vector<wchar_t> out(64);
        size_t n = morva::dos_to_wide(bytes.c_str(), out.data(), out.size(), utf8_from);
        return n == SIZE_MAX ? std::wstring(L"<refused>") : std::wstring(out.data(), n);
    };
    struct Case {
        const char* why;
        std::string bytes;
        size_t utf8_from;
        std::wstring wide;
    };
    // In the second case the offset is 2, so 82h and the backslash are read as code page 437, and
    // C3h A9h after "caf" are read as UTF-8, both giving U+00E9. Any invalid UTF-8 sequence
    // refuses the whole conversion.
    const Case cases[] = {
        {"no UTF-8 part", "caf\x82", SIZE_MAX, L"caf\xE9"},
        {"the folder as code page 437, the path as UTF-8", "\x82\\caf\xC3\xA9", 2, L"\xE9\\caf\xE9"},
        {"an escape in the folder stays one unit", "\x10\x11\x14\x11\\x", 5, L"\x141\\x"},
        {"three bytes", "\xE2\x94\x94", 0, L"\x2514"},
        {"four bytes: a surrogate pair", "a\xF0\x9F\x98\x80", 0, L"a\xD83D\xDE00"},
        {"an overlong form", "\xC0\xAF", 0, L"<refused>"},
        {"a surrogate", "\xED\xA0\x80", 0, L"<refused>"},
        {"past 10FFFFh", "\xF4\x90\x80\x80", 0, L"<refused>"},
        {"a sequence cut by the end", "ab\xE2\x94", 0, L"<refused>"},
        {"a lone continuation byte", "a\x80", 0, L"<refused>"},
    };
    for (const Case& c : cases) EXPECT_EQ(convert(c.bytes, c.utf8_from), c.wide) << c.why;
}

TEST(WindowsNames, MessagesThatAreUtf8ShowAsUtf8) {
    // As the cases show, a message counts as UTF-8 only if it is valid UTF-8 and contains at least
    // one multi-byte sequence; plain ASCII gives false.
    auto is_utf8 = [](const std::string& s) {
        return morva::message_is_utf8(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    EXPECT_TRUE(is_utf8(" Extracting: proj\\caf\xC3\xA9.txt\r\n"));
    EXPECT_FALSE(is_utf8(" Extracting: CAF\x90.TXT\r\n")) << "code page 437";
    EXPECT_FALSE(is_utf8("Unarcing: setup.exe\r\n")) << "ASCII is the glyphs either way";
}

TEST(WindowsNames, ExtendedPathForm) {
    struct Case {
        const wchar_t* full;
        const wchar_t* extended;
    };
    const Case cases[] = {
        {L"C:\\dir\\FILE.TXT", L"\\\\?\\C:\\dir\\FILE.TXT"},
        {L"\\\\server\\share\\FILE.TXT", L"\\\\?\\UNC\\server\\share\\FILE.TXT"},
        {L"\\\\?\\C:\\dir\\FILE.TXT", L"\\\\?\\C:\\dir\\FILE.TXT"},
        {L"\\\\.\\COM1", L"\\\\.\\COM1"},
    };
    for (const Case& c : cases) {
        wchar_t out[64];
        size_t n = morva::extended_path(c.full, out, 64);
        ASSERT_NE(n, SIZE_MAX) << c.full;
        EXPECT_EQ(std::wstring(out, n), c.extended);
        EXPECT_EQ(out[n], L'\0');
        // A capacity equal to the text length leaves no room for the NUL, so it is refused.
        EXPECT_EQ(morva::extended_path(c.full, out, n), SIZE_MAX) << "no room for the NUL";
    }
}

// Year minus 1980 goes in bits 9 to 15, the month in bits 5 to 8 and the day in bits 0 to 4: 1
// January 1980 packs to 0x21.
constexpr uint16_t dos_date(int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
// Seconds are stored halved in bits 0 to 4, so an odd second is lost: dos_time(12, 0, 3) equals
// dos_time(12, 0, 2).
constexpr uint16_t dos_time(int hour, int minute, int second) {
    return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

// The file time of the same local fields, by the C library's own
// normalisation (timegm carries overflowing fields as mktime does).
FileTicks reference_ticks(uint16_t date, uint16_t time) {
    // The fields are unpacked into a tm, where the year counts from 1900 and the month from 0.
    // timegm applies no time zone offset, and it carries out-of-range values such as month 0 or
    // second 62 into the next field.
    struct tm fields {};
    fields.tm_year = (date >> 9) + 80;
    fields.tm_mon = ((date >> 5) & 0x0F) - 1;
    fields.tm_mday = date & 0x1F;
    fields.tm_hour = time >> 11;
    fields.tm_min = (time >> 5) & 0x3F;
    fields.tm_sec = (time & 0x1F) * 2;
    return static_cast<FileTicks>(timegm(&fields) + 11644473600LL) * 10000000u;
}

TEST(WindowsTimes, DateWordsToFileTimes) {
    // The file time of 1 January 1980 as Windows documents it.
    EXPECT_EQ(morva::dos_to_file_ticks(dos_date(1980, 1, 1), 0), 0x01A8E79FE1D58000u);
    struct Case {
        const char* why;
        uint16_t date, time;
    };
    // Month 15 of 2107 carries into March 2108, past the DOS range, and the result is still
    // expected to match timegm.
    const Case cases[] = {
        {"the last moment", dos_date(2107, 12, 31), dos_time(23, 59, 58)},
        {"a leap day", dos_date(2000, 2, 29), dos_time(12, 0, 0)},
        {"the day after a leap day in a century year", dos_date(2100, 3, 1), 0},
        {"month 0 is December before", static_cast<uint16_t>(dos_date(1990, 1, 5) & ~(0x0F << 5)), 0},
        {"month 13 is January after", static_cast<uint16_t>(dos_date(1990, 1, 5) | (13 << 5)), 0},
        {"month 15", static_cast<uint16_t>(dos_date(2107, 1, 31) | (15 << 5)), 0},
        {"day 0 is the last day of the month before", static_cast<uint16_t>(dos_date(1996, 3, 1) & ~0x1F), 0},
        {"31 February", dos_date(1997, 2, 31), 0},
        {"second field 30 and 31", dos_date(1985, 6, 30), static_cast<uint16_t>(dos_time(23, 59, 0) | 31)},
        {"minute 63 and hour 31", dos_date(1985, 12, 31), static_cast<uint16_t>(31 << 11 | 63 << 5 | 30)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(morva::dos_to_file_ticks(c.date, c.time), reference_ticks(c.date, c.time)) << c.why;
}

TEST(WindowsTimes, FileTimesToDateWordsAndBack) {
    // Every valid day of the range at a few times comes back as it was.
    for (int year = 1980; year <= 2107; year++)
        for (int month = 1; month <= 12; month++)
            for (int day = 1; day <= 31; day++) {
                // 128 years times 12 months times 31 days gives 47616 dates. The minute is at most
                // 48 and the seconds stay even, so the time word always survives the halving.
                uint16_t date = dos_date(year, month, day), time = dos_time(day % 24, month * 4, day * 2 % 60);
                FileTicks ticks = morva::dos_to_file_ticks(date, time);
                uint16_t back_date = 0, back_time = 0;
                morva::file_ticks_to_dos(ticks, back_date, back_time);
                if (reference_ticks(date, time) != ticks) ADD_FAILURE() << year << '-' << month << '-' << day;
                struct tm check {};
                // This undoes the 1601-based tick count and gives Unix seconds, so gmtime_r can
                // show whether an invalid day carried into the next month.
                time_t seconds = static_cast<time_t>(ticks / 10000000u) - 11644473600LL;
                gmtime_r(&seconds, &check);
                if (check.tm_mday != day) continue;  // 31 April and the like carried over
                ASSERT_EQ(back_date, date) << year << '-' << month << '-' << day;
                ASSERT_EQ(back_time, time) << year << '-' << month << '-' << day;
            }

    struct Case {
        const char* why;
        FileTicks ticks;
        uint16_t date, time;
    };
    const FileTicks second = 10000000u;
    FileTicks noon_1999 = morva::dos_to_file_ticks(dos_date(1999, 12, 31), dos_time(12, 0, 0));
    FileTicks start_1980 = morva::dos_to_file_ticks(dos_date(1980, 1, 1), 0);
    // Results are truncated to two-second steps, so noon plus 3 seconds less one tick gives
    // 12:00:02. Times before 1980 clamp to its first moment. In the last case, 400 days after 31
    // December 2107 is 3 February 2109: the month and day are kept while the year is held at 2107.
    const Case cases[] = {
        {"odd seconds and fractions round down", noon_1999 + 3 * second - 1, dos_date(1999, 12, 31), dos_time(12, 0, 2)},
        {"before 1980", start_1980 - 1, dos_date(1980, 1, 1), 0},
        {"the first file time", 0, dos_date(1980, 1, 1), 0},
        {"after 2107 the year stays 2107",
         morva::dos_to_file_ticks(dos_date(2107, 12, 31), 0) + 400ull * 86400 * second, dos_date(2107, 2, 3), 0},
    };
    for (const Case& c : cases) {
        uint16_t date = 0, time = 0;
        morva::file_ticks_to_dos(c.ticks, date, time);
        EXPECT_EQ(date, c.date) << c.why;
        EXPECT_EQ(time, c.time) << c.why;
    }
}

// The arguments come out as code page 437 bytes with the escapes above: in the last case, U+00F3
// becomes A2h and U+0141 becomes four escape bytes.
TEST(WindowsCommandLine, SplitsAsTheCRuntimeDoes) {
    struct Case {
        const wchar_t* line;
        std::vector<std::string> argv;
    };
    const Case cases[] = {
        {L"demo.exe /T", {"demo.exe", "/T"}},
        {L"\"C:\\Program Files\\demo.exe\" -X \"C:\\out dir\\\"", {"C:\\Program Files\\demo.exe", "-X", "C:\\out dir\""}},
        {L"demo\t a  \t b  ", {"demo", "a", "b"}},
        {L" demo a", {"", "demo", "a"}},  // the program name ends at the first space
        {L"demo a\\\\\\\"b", {"demo", "a\\\"b"}},     // 2n+1 backslashes: n and a literal quote
        {L"demo \"a\\\\\" b", {"demo", "a\\", "b"}},  // 2n: n, and the quote closes
        {L"demo a\\\\b \\", {"demo", "a\\\\b", "\\"}},  // backslashes elsewhere stay
        {L"demo \"\" x", {"demo", "", "x"}},
        {L"demo \"a \"\"b\"\" c\"", {"demo", "a \"b\" c"}},
        {L"demo \"a\"b\" c\"", {"demo", "ab c"}},
        {L"\"C:\\a\\\"b c", {"C:\\a\\b", "c"}},  // the program name takes no escapes
        {L"demo.exe", {"demo.exe"}},
        {L"", {""}},
        {L"demo Z:\\\x141\xF3" L"d\x17A\\", {"demo", "Z:\\\x10\x11\x14\x11\xA2" "d\x10\x11\x17\x1A\\"}},
    };
    for (const Case& c : cases) {
        char storage[256];
        char* argv[8];
        // argv[argc] must be a null pointer, so the pointer array needs one slot more than there
        // are arguments.
        int argc = morva::split_command_line(c.line, storage, sizeof storage, argv, 8);
        ASSERT_EQ(argc, static_cast<int>(c.argv.size())) << testing::PrintToString(std::wstring(c.line));
        for (int i = 0; i < argc; i++) EXPECT_EQ(argv[i], c.argv[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(argv[argc], nullptr);
    }
    // "demo a b" needs four pointers against the three given. "demo abc" needs 9 bytes of storage
    // against 8. "demo ab" fills exactly 8 bytes and 3 pointers.
    char storage[8];
    char* argv[3];
    EXPECT_EQ(morva::split_command_line(L"demo a b", storage, sizeof storage, argv, 3), -1) << "pointers";
    EXPECT_EQ(morva::split_command_line(L"demo abc", storage, sizeof storage, argv, 3), -1) << "storage";
    EXPECT_EQ(morva::split_command_line(L"demo ab", storage, sizeof storage, argv, 3), 2) << "exact fit";
}

}  // namespace
