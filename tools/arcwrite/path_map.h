// The path map's text (base/arc_format.h has its layout): the member that
// gives the members after it their folders, long names and permission
// bits back. The writer only lays out what it is given; which paths go in
// and where the map goes in the archive is morva-make's choice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "arcwrite/stream.h"

namespace arcwrite {

struct PathMapEntry {
    std::string name;   // the member's stored name
    uint16_t mode = 0;  // permission bits; only rwx (PATH_MAP_MODE_BITS) are written
    std::string path;   // below the output folder, '/' between folders
};

// Why 'path' cannot go in the map, as words that follow "the path ...";
// empty when it can: valid UTF-8 of at most PATH_MAP_PATH_MAX bytes, no
// empty, '.' or '..' component, no '\', ':', control character (C0, DEL
// or C1) in any.
std::string path_map_refusal(const std::string& path);

// The password line's check: the salt's CRC chain over the password as
// the members are scrambled with it (upcase below).
uint16_t path_map_check(uint16_t salt, const std::string& password);

// The map's whole text for these members, in archive order. With a
// password (not empty) it holds the password line made with 'salt'.
// Throws std::invalid_argument for a path path_map_refusal refuses, or a
// name or path holding a tab or line end.
Bytes path_map_text(const std::vector<PathMapEntry>& entries, const std::string& password, uint16_t salt);

// The map as the archive's first member: named PATH_MAP_NAME, never
// scrambled, and stored, packed or squeezed, whichever is smallest (the
// simpler of equal sizes), since the stubs decode it beside the member
// they extract and have no room for an LZW table twice.
ArchiveMember path_map_member(const Bytes& text, uint16_t date, uint16_t time);

}  // namespace arcwrite
