// The archive's path map (base/arc_format.h): read in step with the walk,
// it gives each member after it the path and permission bits it had where
// the archive was made. Its text is outside input like any member's data:
// every line is checked before it is used, and a member whose line is
// missing, wrong or unsafe keeps its stored name, with a warning.
#pragma once

#include <cstdint>

#include "decode/member_reader.h"
#include "base/run_state.h"

namespace morva {

// A map line: the stored name, a tab, the mode, a tab, the path, CR LF.
constexpr int PATH_MAP_LINE_CAPACITY = static_cast<int>(PATH_MAP_PATH_MAX) + 32;

// A line of the map as read: whole, unusable (too long, or holding a NUL),
// or none left; NONE: no line is waiting.
enum class Line : uint8_t { NONE, TEXT, BAD, END };

enum class MapEntry : uint8_t {
    NONE,      // no map is being read
    PATH,      // 'path' and 'mode' are the member's
    MISSING,   // the map has no line left for the member
    OTHER,     // the line names another member
    UNSAFE,    // the line or its path cannot be used
};

struct PathMap {
    // The archive's first member is a map, read in step from here on.
    bool active = false;
    // The map is the member the walk is at.
    bool at_map = false;
    Handle handle = 0;
    // The map's CRC, for its verdict at the end.
    uint16_t crc = 0;
    uint32_t members_claimed = 0;
    uint32_t members_read = 0;
    bool scrambled = false;
    uint16_t salt = 0;
    uint16_t check = 0;
    MemberReader reader;
    char line[PATH_MAP_LINE_CAPACITY] = {};
    // The kind of the line in 'line' when it waits for the first member.
    Line waiting = Line::NONE;
    // The current member's entry: for PATH, its path (in 'line') and bits.
    MapEntry entry = MapEntry::NONE;
    const char* path = nullptr;
    uint16_t mode = 0;
    // The last folder found or made for a member, with its separator, so
    // that the members of one folder look at it once.
    char folder_ready[OUTPUT_PATH_CAPACITY] = {};
};

extern PathMap path_map;

void reset_path_map();

// Called by the walk with the first member's header, before it is
// processed: when the member is a map (its name and signature), readies
// the map and checks the run's password against it. The run ends here when
// the map says the members are scrambled and the password is missing or
// wrong, since every file would come out garbled.
void open_path_map(const char* own_path);

// Called by the walk for each member after the map: takes the member's
// line (whether or not the member is selected).
void take_map_entry(const char* name);

// Called at the end marker: a map that lists members the archive does not
// hold says so (the archive lost members), and its file is closed.
void close_path_map();

// Extract mode, for a member whose entry is not PATH while a map is read:
// tells the user why the member keeps its stored name.
void report_map_entry(const char* name);

// Builds the member's output path below 'output_dir' from its map path, in
// the host's form, and makes the folders it needs. False (and the path
// left unchanged) when the path does not fit or a folder cannot be made or
// is not a plain folder (a link, a file).
bool aim_at_map_path(char* output_path, size_t capacity, const char* output_dir);

}  // namespace morva
