// The path map's text.
#include "arcwrite/path_map.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "arcwrite/arc_writer.h"
#include "base/arc_format.h"
#include "platform/shared_rules.h"

namespace arcwrite {

namespace {

// Four upper-case hex digits, zero-padded, so 0x1A gives "001A"; the 8-byte buffer holds those and
// the NUL.
std::string hex4(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

// Returns the words that follow "the path '...'" in a refusal, or an empty string when the path is
// accepted. It checks the whole length first, then each '/'-separated component, then every
// character.
std::string path_map_refusal(const std::string& path) {
    if (path.empty()) return "is empty";
    if (path.size() > morva::PATH_MAP_PATH_MAX)
        return "is longer than " + std::to_string(morva::PATH_MAP_PATH_MAX) + " bytes";
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        // Without a further slash the component runs to the end. For "a/b", "a" is taken with
        // slash 1, then start 2 gives "b" and the loop ends.
        const std::string component = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (component.empty()) return "has an empty folder name (a '/' at its start or end, or two together)";
        if (component == "." || component == "..") return "has a '" + component + "' component";
        // Windows drops a name's trailing dots and spaces: ".. " would be "..".
        if (component.find_first_not_of(". ") == std::string::npos)
            return "has a folder or file name of only dots and spaces";
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    const uint8_t* const end = reinterpret_cast<const uint8_t*>(path.data() + path.size());
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(path.c_str()); p < end;) {
        const uint32_t c = morva::next_utf8(p);
        if (c == morva::UTF8_INVALID) return "is not UTF-8";
        // Code points 0x00-0x1F, DEL and 0x80-0x9F are all refused.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return "holds a control character";
        if (c == '\\' || c == ':') return "holds a '\\' or ':'";
    }
    return "";
}

// The password is upper-cased first, as scramble does with the member key.
uint16_t path_map_check(uint16_t salt, const std::string& password) {
    const std::string key = upcase(password);
    return morva::path_map_password_check(salt, key.data(), key.size());
}

// Every line ends in CRLF: the signature and version, the member count, a password line only when
// there is a password, then one line per entry. Names with a tab, CR or LF would split a line, so
// they throw.
Bytes path_map_text(const std::vector<PathMapEntry>& entries, const std::string& password, uint16_t salt) {
    std::string text = std::string(morva::PATH_MAP_SIGNATURE) + " " + std::to_string(morva::PATH_MAP_VERSION) +
                       "\r\nmembers " + std::to_string(entries.size()) + "\r\n";
    if (!password.empty()) text += "password " + hex4(salt) + " " + hex4(path_map_check(salt, password)) + "\r\n";
    for (const PathMapEntry& e : entries) {
        const std::string refusal = path_map_refusal(e.path);
        if (!refusal.empty()) throw std::invalid_argument("path map: the path '" + e.path + "' " + refusal);
        if (e.name.empty() || e.name.find_first_of("\t\r\n") != std::string::npos)
            throw std::invalid_argument("path map: the name '" + e.name + "' cannot go on a line");
        char mode[8];
        // Only the PATH_MAP_MODE_BITS bits are kept, written as at least four octal digits: 0755
        // gives "0755".
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(e.mode & morva::PATH_MAP_MODE_BITS));
        text += e.name + "\t" + mode + "\t" + e.path + "\r\n";
    }
    return Bytes(text.begin(), text.end());
}

// Keeps the smallest of stored, packed and squeezed. Only a strictly smaller result replaces the
// kept one, so an equal size keeps the earlier method. The map is never scrambled.
ArchiveMember path_map_member(const Bytes& text, uint16_t date, uint16_t time) {
    ArchiveMember best;
    for (uint8_t method : {METHOD_STORED, METHOD_PACKED, METHOD_SQUEEZED}) {
        ArchiveMember m = make_member(morva::PATH_MAP_NAME, text, method, "", date, time);
        if (best.name.empty() || m.data.size() < best.data.size()) best = std::move(m);
    }
    return best;
}

}  // namespace arcwrite
