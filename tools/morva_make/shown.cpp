/*
 * Replaces control characters in text with '?' before it is printed. For a given stream, bytes 80h
 * to 9Fh also count as controls when the stream is a terminal whose locale is not UTF-8.
 */
#include "morva_make/shown.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/shared_rules.h"

namespace morva_make {

namespace {

// Returns the first set, non-empty variable in this order. Returns null when none is set.
const char* character_locale() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return nullptr;
}

}  // namespace

std::string shown(const std::string& text, bool c1_bytes) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A second byte from 80h to 9Fh has its top three bits equal to 100, so "\xC2\x85"
        // matches. Both bytes become one '?', and i++ skips the second byte.
        const bool utf8_c1 = c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
        if (utf8_c1) {
            out += '?';
            i++;
        } else if (c < 0x20 || c == 0x7F || (c1_bytes && c >= 0x80 && c < 0xA0)) {
            out += '?';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string shown_on(std::FILE* stream, const std::string& text) {
    const bool c1_bytes = isatty(fileno(stream)) && !morva::locale_uses_utf8(character_locale());
    return shown(text, c1_bytes);
}

}  // namespace morva_make
