// Code page 437 names against UTF-16, DOS date and time words against file
// times, and the command line split, with no Windows header: the Windows
// host uses these, and native tests check them.
#include "platform/windows_map.h"

#include <cstring>
#include <cwchar>

#include "platform/cp437.h"
#include "platform/shared_rules.h"

namespace morva {

namespace {

// A UTF-16 unit with no code page 437 byte is stored as four bytes in this range, each holding one
// hex digit in its low four bits, most significant first: U+4E2D becomes 14h 1Eh 12h 1Dh.
constexpr uint8_t ESCAPE_FIRST = 0x10;
constexpr uint8_t ESCAPE_LAST = 0x1F;

bool is_escape_byte(char c) {
    uint8_t b = static_cast<uint8_t>(c);
    return b >= ESCAPE_FIRST && b <= ESCAPE_LAST;
}

// Appends the code page 437 form of one UTF-16 unit; false when it does not
// fit (room is kept for the NUL).
bool put_unit(wchar_t unit, char* out, size_t& used, size_t capacity) {
    // Units 10h to 1Fh are escaped as well (10h becomes 10h 10h 11h 10h), so a plain byte in the
    // range never appears in a name. key_to_dos gives 0 both for an unmapped unit and for NUL, and
    // both take the escape.
    uint8_t byte = unit >= ESCAPE_FIRST && unit <= ESCAPE_LAST ? 0 : key_to_dos(unit);
    if (byte != 0) {
        if (used + 1 >= capacity) return false;
        out[used++] = static_cast<char>(byte);
        return true;
    }
    // The loop writes four bytes; the >= keeps one byte free for the NUL.
    if (used + ESCAPED_UNIT_BYTES >= capacity) return false;
    uint16_t u = static_cast<uint16_t>(unit);
    for (int shift = 12; shift >= 0; shift -= 4) out[used++] = static_cast<char>(ESCAPE_FIRST | ((u >> shift) & 0x0F));
    return true;
}

// Days from 1 January 1970 to the date (proleptic Gregorian calendar).
int64_t days_from_civil(int64_t year, int month, int day) {
    // Counts years from March, so that February's leap day falls last. For 1 January 1980 the year
    // becomes 1979 and the day of the year 306; day_of_era is 138732, and 584388 + 138732 - 719468
    // gives 3652.
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t year_of_era = year - era * 400;
    int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

// The inverse of days_from_civil. The divisions by 1460, 36524 and 146096 take out the leap days
// before dividing by 365.
void civil_from_days(int64_t days, int64_t& year, int& month, int& day) {
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t day_of_era = days - era * 146097;
    int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    int64_t mp = (5 * day_of_year + 2) / 153;
    day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = year_of_era + era * 400 + (month <= 2);
}

// Windows file times count 100-nanosecond ticks from 1601.
constexpr int64_t SECONDS_1601_TO_1970 = 11644473600;
constexpr int64_t TICKS_PER_SECOND = 10000000;

}  // namespace

size_t dos_to_wide(const char* bytes, wchar_t* out, size_t capacity) {
    return dos_to_wide(bytes, out, capacity, SIZE_MAX);
}

size_t dos_to_wide(const char* bytes, wchar_t* out, size_t capacity, size_t utf8_from) {
    size_t used = 0;
    // Bytes before 'utf8_from', or up to the NUL if it comes first, are code page 437 with
    // escapes. The rest is read as UTF-8.
    const char* dos_end = bytes + ::strnlen(bytes, utf8_from);
    for (const char* p = bytes; p < dos_end; used++) {
        // Keeps one slot for the NUL; any output with capacity 0 returns here.
        if (used + 1 >= capacity) return SIZE_MAX;
        // Only four escape bytes in a row make a unit; fewer are taken as glyphs one by one.
        if (dos_end - p >= 4 && is_escape_byte(p[0]) && is_escape_byte(p[1]) && is_escape_byte(p[2]) &&
            is_escape_byte(p[3])) {
            unsigned unit = 0;
            for (int i = 0; i < 4; i++) unit = unit << 4 | (static_cast<uint8_t>(p[i]) & 0x0F);
            out[used] = static_cast<wchar_t>(unit);
            p += ESCAPED_UNIT_BYTES;
        } else {
            out[used] = static_cast<wchar_t>(cp437_glyph(static_cast<uint8_t>(*p++)));
        }
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(dos_end);
    while (*p != '\0') {
        uint32_t c = next_utf8(p);
        // A character past FFFFh takes two slots, and the NUL still needs one more.
        if (c == UTF8_INVALID || used + (c > 0xFFFF ? 2 : 1) >= capacity) return SIZE_MAX;
        if (c > 0xFFFF) {
            c -= 0x10000;
            // U+1F600 leaves F600h after the subtraction and becomes D83Dh DE00h.
            out[used++] = static_cast<wchar_t>(0xD800 | c >> 10);
            out[used++] = static_cast<wchar_t>(0xDC00 | (c & 0x3FF));
        } else {
            out[used++] = static_cast<wchar_t>(c);
        }
    }
    // Empty input never enters the loops, so capacity 0 is caught here.
    if (capacity == 0) return SIZE_MAX;
    out[used] = L'\0';
    return used;
}

bool message_is_utf8(const uint8_t* text, size_t count) {
    bool beyond_ascii = false;
    // Pure ASCII gives false, even though it is valid UTF-8.
    for (size_t i = 0; i < count && !beyond_ascii; i++) beyond_ascii = text[i] >= 0x80;
    return beyond_ascii && is_utf8_text(text, count);
}

size_t wide_to_dos(const wchar_t* wide, size_t count, char* out, size_t capacity) {
    size_t used = 0;
    for (size_t i = 0; i < count; i++)
        if (!put_unit(wide[i], out, used, capacity)) return SIZE_MAX;
    // With count 0 the loop checks nothing, so capacity 0 is caught here.
    if (capacity == 0) return SIZE_MAX;
    out[used] = '\0';
    return used;
}

uint8_t key_to_dos(wchar_t unit) {
    if (unit < 0x80) return static_cast<uint8_t>(unit);
    // A linear search over the 128 high glyphs. The first match wins.
    for (int i = 0; i < 128; i++)
        if (CP437_HIGH_GLYPHS[i] == unit) return static_cast<uint8_t>(0x80 + i);
    return 0;
}

wchar_t console_glyph(uint8_t c) {
    return static_cast<wchar_t>(cp437_symbol_glyph(c));
}

// "C:\x" becomes "\\?\C:\x" and "\\host\share" becomes "\\?\UNC\host\share". A path already in the
// "\\?\" or "\\.\" form is copied unchanged. Returns SIZE_MAX when the result and its NUL do not
// fit.
size_t extended_path(const wchar_t* full, wchar_t* out, size_t capacity) {
    const wchar_t* prefix = L"\\\\?\\";
    const wchar_t* rest = full;
    if (full[0] == L'\\' && full[1] == L'\\') {
        bool has_form = (full[2] == L'?' || full[2] == L'.') && full[3] == L'\\';
        prefix = has_form ? L"" : L"\\\\?\\UNC\\";
        rest = has_form ? full : full + 2;
    }
    size_t p = std::wcslen(prefix), r = std::wcslen(rest);
    if (p + r + 1 > capacity) return SIZE_MAX;
    std::wmemcpy(out, prefix, p);
    std::wmemcpy(out + p, rest, r + 1);
    return p + r;
}

// Date bits 15-9 hold years since 1980, bits 8-5 the month and bits 4-0 the day. Time bits hold
// hours, minutes and seconds halved. Out-of-range fields spill into the neighbouring period
// instead of failing: month 0 is December of the year before, and day 0 is the day before the 1st.
FileTicks dos_to_file_ticks(uint16_t date, uint16_t time) {
    int64_t year = 1980 + (date >> 9);
    int month = ((date >> 5) & 0x0F) - 1;  // 0-based, -1 to 14
    if (month < 0) {
        year--;
        month += 12;
    } else if (month >= 12) {
        year++;
        month -= 12;
    }
    int64_t days = days_from_civil(year, month + 1, 1) + (date & 0x1F) - 1;
    int64_t seconds = days * 86400 + (time >> 11) * 3600 + ((time >> 5) & 0x3F) * 60 + (time & 0x1F) * 2;
    return static_cast<FileTicks>((seconds + SECONDS_1601_TO_1970) * TICKS_PER_SECOND);
}

void file_ticks_to_dos(FileTicks ticks, uint16_t& date, uint16_t& time) {
    int64_t seconds = static_cast<int64_t>(ticks / TICKS_PER_SECOND) - SECONDS_1601_TO_1970;
    // Rounds toward minus infinity, so times before 1970 keep second_of_day in 0 to 86399.
    int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    int64_t second_of_day = seconds - days * 86400;
    int64_t year;
    int month, day;
    civil_from_days(days, year, month, day);
    // Times before 1980 become 1 January 1980 at midnight. Later years are capped at 2107, the
    // largest of 7 bits, and month and day are kept.
    if (year < 1980) {
        date = (1 << 5) | 1;  // 1 January 1980
        time = 0;
        return;
    }
    if (year > 2107) year = 2107;
    date = static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
    // Seconds are stored halved, so an odd second is lost.
    time = static_cast<uint16_t>(second_of_day / 3600 << 11 | second_of_day / 60 % 60 << 5 | second_of_day % 60 / 2);
}

// argv[0], the program, takes backslashes and doubled quotes literally, and a quote only toggles
// quoting. Later arguments follow the Windows rules: 2n backslashes before a quote give n and
// toggle, 2n+1 give n and a literal quote, and "" inside quotes gives one quote. Text is stored in
// code page 437 with escapes. Returns -1 when storage or argv is too small.
int split_command_line(const wchar_t* line, char* storage, size_t capacity, char** argv, int max_args) {
    int argc = 0;
    size_t used = 0;
    const wchar_t* p = line;
    auto put = [&](wchar_t unit) { return put_unit(unit, storage, used, capacity); };
    auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    for (bool program = true;; program = false) {
        if (!program) {
            while (blank(*p)) p++;
            if (*p == L'\0') break;
        }
        // Keeps a slot for the closing nullptr.
        if (argc + 1 >= max_args) return -1;
        argv[argc++] = storage + used;
        bool quoted = false;
        while (*p != L'\0' && (quoted || !blank(*p))) {
            if (*p == L'\\' && !program) {
                size_t n = 0;
                while (p[n] == L'\\') n++;
                bool before_quote = p[n] == L'"';
                for (size_t i = 0; i < (before_quote ? n / 2 : n); i++)
                    if (!put(L'\\')) return -1;
                p += n;
                if (before_quote && n % 2 == 1) {
                    if (!put(L'"')) return -1;
                    p++;
                }
            } else if (*p == L'"') {
                if (quoted && !program && p[1] == L'"') {
                    if (!put(L'"')) return -1;
                    p++;
                } else {
                    quoted = !quoted;
                }
                p++;
            } else if (!put(*p++)) {
                return -1;
            }
        }
        // put_unit keeps one byte free, but this check covers an argument that put nothing, such
        // as "".
        if (used >= capacity) return -1;
        storage[used++] = '\0';
    }
    argv[argc] = nullptr;
    return argc;
}

}  // namespace morva
