// The layout of a path map input, shared by its fuzz target and the seed
// writer: two choice bytes, then the map's text. The archive is the map,
// encoded as byte 0 says, and MEMBER_COUNT members after it, each with
// content of its own, so a file's content tells which member it came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"

namespace fuzz {

constexpr size_t MAP_PREFIX = 2;
constexpr size_t MAP_MEMBER_COUNT = 4;
inline const char* const MAP_MEMBER_NAMES[MAP_MEMBER_COUNT] = {"A.TXT", "B.TXT", "C.BIN", "PLAIN"};
inline constexpr const char* MAP_PASSWORD = "secret";
// Entries in the way, below the output folder: a file where a folder
// might be wanted, and a file a member's path may name.
inline constexpr const char* MAP_OBSTACLE = "plain";
inline constexpr const char* MAP_EXISTING = "A.TXT";

// Byte 0: the map's method (bits 0-1: stored, packed, squeezed, stored);
// the switch (bits 2-4, SWITCHES); the Windows rule for reserved names
// (bit 5); scrambled members and -G with the password (bit 6); the
// current folder as the output folder instead of OUT/ (bit 7).
// Byte 1: eight answers to the overwrite question, one bit each (y or n).
inline const char* const MAP_SWITCHES[8] = {"-X", "-R", "-N", "-T", "-V", "-X", "-R", "-C"};

inline uint8_t map_method(uint8_t options) {
    static const uint8_t METHODS[4] = {morva::METHOD_STORED, morva::METHOD_PACKED, morva::METHOD_SQUEEZED,
                                       morva::METHOD_STORED};
    return METHODS[options & 3];
}

inline std::string map_member_content(size_t i) {
    return "member " + std::to_string(i) + " " + std::string(i * 40, static_cast<char>('a' + i)) + "\r\n";
}

inline arcwrite::Bytes path_map_archive(uint8_t options, const uint8_t* text, size_t size) {
    const std::string password = options & 0x40 ? MAP_PASSWORD : "";
    std::vector<arcwrite::ArchiveMember> members;
    members.push_back(
        arcwrite::make_member(morva::PATH_MAP_NAME, arcwrite::Bytes(text, text + size), map_method(options)));
    static const uint8_t METHODS[MAP_MEMBER_COUNT] = {morva::METHOD_STORED, morva::METHOD_PACKED,
                                                      morva::METHOD_SQUEEZED, morva::METHOD_CRUNCHED};
    for (size_t i = 0; i < MAP_MEMBER_COUNT; i++) {
        const std::string content = map_member_content(i);
        members.push_back(arcwrite::make_member(MAP_MEMBER_NAMES[i], arcwrite::Bytes(content.begin(), content.end()),
                                                METHODS[i], password));
    }
    return arcwrite::archive_bytes(members);
}

}  // namespace fuzz
