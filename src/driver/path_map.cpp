// Reading the path map in step with the walk.
//
// The map is read once, through a handle of its own: its header lines when
// the walk meets it (so a missing or wrong password is said before a file
// is written), then a line per member as the walk goes on, and its CRC is
// judged at the end. One line buffer holds the current member's entry;
// nothing is kept of the others. Each line is checked before it is used, so
// a damaged map can misplace a file only to another safe path of its own
// name, and the CRC warning tells.
#include "driver/path_map.h"

#include <cstring>

#include "archive/member_header.h"
#include "base/ascii.h"
#include "base/messages.h"
#include "base/run_state.h"
#include "platform/shared_rules.h"

namespace morva {

PathMap path_map;

void reset_path_map() { path_map = PathMap{}; }

namespace {


// The next line, without its CR LF. A line too long for the buffer or
// holding a NUL is BAD (read to its end, so the next line is whole).
Line read_line(PathMap& m) {
    int n = 0;
    bool bad = false;
    for (;;) {
        const int c = next_decoded_byte(m.reader);
        if (c < 0) {
            if (n == 0 && !bad) return Line::END;
            break;
        }
        if (c == '\n') break;
        if (c == '\0' || n == PATH_MAP_LINE_CAPACITY - 1) bad = true;
        else m.line[n++] = static_cast<char>(c);
    }
    if (n > 0 && m.line[n - 1] == '\r') n--;
    m.line[n] = '\0';
    return bad ? Line::BAD : Line::TEXT;
}

// The value of a digit (0-9, A-F) below 'base', or -1.
int digit_value(char c, uint32_t base) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
    return static_cast<uint32_t>(digit) < base ? digit : -1;
}

// From 'fewest' to 'most' digits of 'base', and no more digits after them.
bool take_number(const char*& p, uint32_t base, int fewest, int most, uint32_t& value) {
    value = 0;
    int digits = 0;
    for (int d; digits < most && (d = digit_value(*p, base)) >= 0; p++, digits++)
        value = value * base + static_cast<uint32_t>(d);
    return digits >= fewest && digit_value(*p, base) < 0;
}

// 'line' is 'word' followed by a number that take_number takes, and no
// more.
bool is_numbered(const char* line, const char* word, uint32_t base, int fewest, int most, uint32_t& value) {
    if (!starts_with(line, word)) return false;
    const char* p = line + std::strlen(word);
    return take_number(p, base, fewest, most, value) && *p == '\0';
}

bool is_signature(const char* line) {
    constexpr size_t n = sizeof PATH_MAP_SIGNATURE - 1;
    uint32_t version = 0;
    return starts_with(line, PATH_MAP_SIGNATURE) && is_numbered(line + n, " ", 10, 1, 9, version) &&
           version == PATH_MAP_VERSION;
}

// The lines after the signature: "members N" and, for scrambled members,
// "password SALT CHECK"; false when they are not sound. A line after the
// count that is no password line is the first member's, kept for it.
bool read_header_lines(PathMap& m) {
    if (read_line(m) != Line::TEXT || !is_numbered(m.line, "members ", 10, 1, 9, m.members_claimed)) return false;
    m.waiting = read_line(m);
    if (m.waiting != Line::TEXT || !starts_with(m.line, "password ")) return true;
    m.waiting = Line::NONE;
    // "password SSSS CCCC"
    uint32_t salt = 0, check = 0;
    const char* p = m.line + 9;
    m.scrambled = take_number(p, 16, 4, 4, salt) && is_numbered(p, " ", 16, 4, 4, check);
    m.salt = static_cast<uint16_t>(salt);
    m.check = static_cast<uint16_t>(check);
    return m.scrambled;
}

// Strict UTF-8 without the C1 controls U+0080 to U+009F.
bool is_clean_utf8(const char* text) {
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p != '\0';) {
        const uint32_t c = next_utf8(p);
        if (c == UTF8_INVALID || (c >= 0x80 && c < 0xA0)) return false;
    }
    return true;
}

// A path below the output folder, and nothing else: relative, no
// component that is empty or only dots and spaces ("." and "..", and what
// Windows makes of ".. " by dropping trailing dots and spaces), no control
// byte, '\' or ':', clean UTF-8, and no component the host reserves (a
// device name on Windows).
bool is_safe_map_path(char* path) {
    const size_t n = std::strlen(path);
    if (n == 0 || n > PATH_MAP_PATH_MAX || !is_clean_utf8(path)) return false;
    for (char* start = path;;) {
        char* end = start;
        while (*end != '\0' && *end != '/') {
            const uint8_t c = static_cast<uint8_t>(*end);
            if (c < 0x20 || c == 0x7F || c == '\\' || c == ':') return false;
            end++;
        }
        const char* kept_part = end;
        while (kept_part > start && (kept_part[-1] == '.' || kept_part[-1] == ' ')) kept_part--;
        if (kept_part == start) return false;
        const char kept = *end;
        *end = '\0';
        const bool reserved = dos.is_reserved_name(start);
        *end = kept;
        if (reserved) return false;
        if (kept == '\0') return true;
        start = end + 1;
    }
}

void check_password(const PathMap& m) {
    if (!m.scrambled || run.run_mode == RunMode::VIEW) return;
    if (run.key == nullptr) fatal_message("This archive needs a password.", 1);
    if (path_map_password_check(m.salt, run.key, std::strlen(run.key)) != m.check)
        fatal_message("Wrong password.", 1);
}

}  // namespace

void open_path_map(const char* own_path) {
    const MemberHeader& h = member_header;
    PathMap& m = path_map;
    if (!same_text(h.name, PATH_MAP_NAME) || h.compressed_size > archive_cursor) return;
    if (dos.open_file(own_path, 0, m.handle) != 0) return;
    if (!open_member_reader(m.reader, m.handle, archive_cursor - h.compressed_size, h) || read_line(m) != Line::TEXT ||
        !is_signature(m.line)) {
        dos.close_file(m.handle);
        return;
    }
    // A map from here on: it is not written out, whatever else it holds.
    m.at_map = true;
    if (!read_header_lines(m)) {
        dos.close_file(m.handle);
        report_error(PATH_MAP_NAME, " is damaged: the members keep their stored names.");
        run.exit_status = 1;
        return;
    }
    check_password(m);
    m.crc = h.crc;
    m.active = true;
}

void take_map_entry(const char* name) {
    PathMap& m = path_map;
    m.at_map = false;
    m.path = nullptr;
    if (!m.active) {
        m.entry = MapEntry::NONE;
        return;
    }
    m.entry = MapEntry::MISSING;
    if (m.members_read == m.members_claimed) return;
    m.members_read++;
    Line kind = m.waiting;
    m.waiting = Line::NONE;
    if (kind == Line::NONE) kind = read_line(m);
    if (kind == Line::END) {
        m.members_read = m.members_claimed;
        return;
    }
    m.entry = MapEntry::UNSAFE;
    char* tab = m.line;
    while (*tab != '\0' && *tab != '\t') tab++;
    if (kind != Line::TEXT || *tab == '\0') return;
    *tab = '\0';
    if (!same_text(m.line, name)) {
        m.entry = MapEntry::OTHER;
        return;
    }
    // Three or four octal digits; only the read, write and execute bits
    // are taken (never set-id or sticky).
    const char* p = tab + 1;
    uint16_t mode = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '7' && digits < 4; p++, digits++) mode = static_cast<uint16_t>(mode << 3 | (*p - '0'));
    if (digits < 3 || *p != '\t') return;
    char* path = m.line + (p + 1 - m.line);
    if (!is_safe_map_path(path)) return;
    m.entry = MapEntry::PATH;
    m.path = path;
    m.mode = static_cast<uint16_t>(mode & PATH_MAP_MODE_BITS);
}

void close_path_map() {
    PathMap& m = path_map;
    if (!m.active) return;
    m.active = false;
    while (next_decoded_byte(m.reader) >= 0) {
    }
    dos.close_file(m.handle);
    if (m.members_read < m.members_claimed) {
        report_error(PATH_MAP_NAME, " lists members the archive does not hold.");
        run.exit_status = 1;
    }
    // A test or a listing judges the map as a member of its own.
    if ((m.reader.left != 0 || m.reader.crc != m.crc) && !run.test && run.run_mode != RunMode::VIEW) {
        print_text("MORVA:  Warning!  file ");
        print_text(PATH_MAP_NAME);
        print_line(" fails CRC check.");
        run.exit_status = 1;
    }
}

void report_map_entry(const char* name) {
    static const char* const REASONS[] = {
        "",
        "Can't make the folders for: ",
        "Not in the path map: ",
        "The path map names another file for: ",
        "Unsafe path in the path map for: ",
    };
    report_error(REASONS[static_cast<int>(path_map.entry)], name);
    run.exit_status = 1;
}

bool aim_at_map_path(char* output_path, size_t capacity, const char* output_dir) {
    PathMap& m = path_map;
    const char separator = dos.path_separator();
    const size_t d = std::strlen(output_dir);
    const size_t n = std::strlen(m.path);
    if (d + n >= capacity) return false;
    char* out = output_path;
    // The stored name after the folder, put back when a folder fails: the
    // member then goes there, never to the path half checked.
    char stored_name[NAME_FIELD_SIZE + 1];
    std::memcpy(stored_name, out + d, sizeof stored_name - 1);
    stored_name[sizeof stored_name - 1] = '\0';
    std::memcpy(out, output_dir, d);
    for (size_t i = 0; i <= n; i++) out[d + i] = m.path[i] == '/' ? separator : m.path[i];
    dos.set_path_utf8_from(d);

    // The folders the last member found or made are not looked at again:
    // the members of a folder follow one another.
    size_t ready = 0;
    for (size_t i = 0; m.folder_ready[i] != '\0' && m.folder_ready[i] == out[i]; i++)
        if (out[i] == separator && i >= d) ready = i + 1;
    char* last = nullptr;
    for (char* p = out + d; *p != '\0'; p++) {
        if (*p != separator) continue;
        last = p;
        if (static_cast<size_t>(p - out) < ready) continue;
        *p = '\0';
        FoundEntry entry{};
        uint16_t attributes = 0;
        // An entry find_first sees is no plain folder (a file, or a link
        // even to a folder): nothing is made through it.
        bool usable = dos.find_first(out, entry) != 0 &&
                      (dos.get_attributes(out, attributes) == 0 ? (attributes & ATTR_DIRECTORY) != 0
                                                                : dos.make_directory(out) == 0);
        *p = separator;
        if (!usable) {
            m.folder_ready[0] = '\0';
            dos.set_path_utf8_from(Dos::NO_UTF8_PART);
            std::memcpy(out + d, stored_name, sizeof stored_name);
            return false;
        }
    }
    const size_t folder = last == nullptr ? 0 : static_cast<size_t>(last - out) + 1;
    std::memcpy(m.folder_ready, out, folder);
    m.folder_ready[folder] = '\0';
    return true;
}

}  // namespace morva
