// The paths the path map gives the members: where each file of a -r walk
// belongs (below its folder argument's own name), which paths cannot go in
// the map and stay flat, and whether a map is needed at all.
#pragma once

#include <string>
#include <vector>

#include "arcwrite/path_map.h"
#include "morva_make/inputs.h"

namespace morva_make {

// The path of a file the -r walk of 'folder' found at 'walked': the
// folder's last component, then the path below it ("some/where/proj" and
// "some/where/proj/src/a.c" give "proj/src/a.c"). A folder that is '/',
// or whose last component is '.' or '..', gives the path below it alone.
std::string walked_map_path(const std::string& folder, const std::string& walked);

// Gives every input whose map path cannot go in the map, or is taken by
// an earlier input (the same path, or one a folder of the other), its
// stored name as its path. Returns one warning for each.
std::vector<std::string> settle_map_paths(std::vector<Input>& inputs);

// Whether any input comes back somewhere its stored name does not say.
bool needs_path_map(const std::vector<Input>& inputs);

// The map's lines: stored name, permission bits (rwx; a pipe or device
// gets 0644) and path of each input. Reads 'status', filled in by
// check_input.
std::vector<arcwrite::PathMapEntry> path_map_entries(const std::vector<Input>& inputs);

}  // namespace morva_make
