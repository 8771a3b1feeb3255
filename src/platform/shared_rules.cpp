#include "platform/shared_rules.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morva {

namespace {

// Whether the first 'length' bytes of 'name' are 'upper' in any case.
bool same_upper(const char* name, size_t length, const char* upper) {
    if (std::strlen(upper) != length) return false;
    for (size_t i = 0; i < length; i++) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

}  // namespace

bool locale_uses_utf8(const char* name) {
    if (name == nullptr) return false;
    // The character set follows the first '.'; a name without one may be
    // the character set alone. (A loop rather than strchr: on a host where
    // the stub would otherwise not call it, it costs an import.)
    const char* codeset = name;
    for (const char* p = name; *p != '\0'; p++)
        if (*p == '.') {
            codeset = p + 1;
            break;
        }
    // "utf8" without regard to case or hyphens, up to a modifier.
    static const char UTF8[] = "utf8";
    size_t matched = 0;
    for (const char* p = codeset; *p != '\0' && *p != '@'; p++) {
        if (*p == '-') continue;
        if (matched == 4 || (*p | 0x20) != UTF8[matched]) return false;
        matched++;
    }
    return matched == 4;
}

bool is_utf8_text(const uint8_t* text, size_t count) {
    const uint8_t* end = text + count;
    while (text < end) {
        uint8_t c = *text++;
        if (c < 0x80) continue;
        // The lead byte gives the sequence's length and the range of its
        // second byte, which rules out the overlong forms, the surrogates
        // (EDh A0h up) and what lies past 10FFFFh (F4h 90h up).
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        uint8_t low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
        uint8_t high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
        if (c < 0xC2 || c > 0xF4) return false;
        for (; more > 0 && text < end; more--, low = 0x80, high = 0xBF)
            if (*text < low || *text++ > high) return false;
    }
    return true;
}

uint32_t next_utf8(const uint8_t*& p) {
    static constexpr uint32_t LEAST[] = {0, 0x80, 0x800, 0x10000};
    uint32_t c = *p++;
    const int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0) return UTF8_INVALID;
    c &= 0x7Fu >> more;
    for (int k = 0; k < more; k++, p++) {
        if ((*p & 0xC0) != 0x80) return UTF8_INVALID;  // the NUL at the end too
        c = c << 6 | (*p & 0x3Fu);
    }
    if (c < LEAST[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return UTF8_INVALID;
    return c;
}

bool is_dos_device_name(const char* name) {
    size_t base = std::strcspn(name, ".");
    while (base > 0 && name[base - 1] == ' ') base--;
    static const char* const DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : DEVICES)
        if (same_upper(name, base, device)) return true;
    if (base != 4 || !(same_upper(name, 3, "COM") || same_upper(name, 3, "LPT"))) return false;
    char n = name[3];
    return (n >= '0' && n <= '9') || static_cast<uint8_t>(n) == 0xFD;  // 0xFD: superscript 2
}

bool is_dos_reserved_name(const char* name) {
    for (const char* p = name; *p != '\0'; p++)
        if (static_cast<uint8_t>(*p) < 0x20 || std::strchr("<>\"|?*", *p) != nullptr) return true;
    return is_dos_device_name(name);
}

}  // namespace morva
