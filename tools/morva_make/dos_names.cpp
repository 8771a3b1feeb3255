// The DOS name rules and the numeric-tail names.
#include "morva_make/dos_names.h"

#include <cstring>

#include "platform/shared_rules.h"

namespace morva_make {

namespace {

bool dos_character(unsigned char c) {
    return c > 0x20 && c < 0x7F && std::strchr("\"*+,/:;<=>?[\\]|.", c) == nullptr;
}

// One part of a long name as DOS characters: spaces and dots dropped,
// anything else DOS cannot hold made '_', letters upper case.
std::string dos_part(const std::string& part) {
    std::string out;
    for (unsigned char c : part) {
        if (c == ' ' || c == '.') continue;
        if (!dos_character(c)) c = '_';
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        out += static_cast<char>(c);
    }
    return out;
}

}  // namespace

bool fits_dos_name(const std::string& name) {
    const size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (unsigned char c : base + ext)
        if (!dos_character(c)) return false;
    // A device name would open the device wherever the file is unpacked
    // on DOS or Windows: it gets an automatic name (CON~1) whatever the
    // target, since any archive may be carried there.
    return !morva::is_dos_device_name(name.c_str());
}

std::string make_dos_name(const std::string& name, const std::set<std::string>& taken) {
    // Leading dots belong to no extension (".profile" is "PROFILE~1").
    const size_t first = name.find_first_not_of('.');
    const std::string rest = first == std::string::npos ? "" : name.substr(first);
    const size_t dot = rest.rfind('.');
    std::string base = dos_part(rest.substr(0, dot));
    std::string ext = dot == std::string::npos ? "" : dos_part(rest.substr(dot + 1));
    if (base.empty()) base.push_back('_');
    if (ext.size() > 3) ext.resize(3);
    for (unsigned n = 1;; n++) {
        const std::string number = std::to_string(n);
        // Six characters of the name before ~1 to ~9, fewer as the number grows.
        std::string candidate = base.substr(0, std::min<size_t>(6, 7 - number.size()));
        candidate.push_back('~');
        candidate.append(number);
        if (!ext.empty()) {
            candidate.push_back('.');
            candidate.append(ext);
        }
        if (!taken.count(candidate)) return candidate;
    }
}

}  // namespace morva_make
