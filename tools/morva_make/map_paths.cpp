// The paths of the path map.
#include "morva_make/map_paths.h"

#include <sys/stat.h>

#include <set>

#include "base/arc_format.h"

namespace morva_make {

std::string walked_map_path(const std::string& folder, const std::string& walked) {
    std::string below = walked.substr(folder.size());
    below.erase(0, below.find_first_not_of('/'));
    // Trailing slashes are trimmed before the last component is taken, so "some/proj//" still
    // yields "proj". "/" trims to empty, and the path below is returned alone.
    std::string top = folder;
    while (!top.empty() && top.back() == '/') top.pop_back();
    const size_t slash = top.rfind('/');
    if (slash != std::string::npos) top.erase(0, slash + 1);
    if (top.empty() || top == "." || top == "..") return below;
    return top + "/" + below;
}

// Inputs are settled in order, so an earlier input keeps its path and a later one that clashes
// with it is made flat. 'files' holds each path already claimed, and 'folders' holds every folder
// above one.
std::vector<std::string> settle_map_paths(std::vector<Input>& inputs) {
    std::vector<std::string> warnings;
    std::set<std::string> files, folders;
    auto flatten = [&](Input& in, const std::string& why) {
        warnings.push_back(in.path + ": not in the path map (its path " + why + "); extracted as " + in.name);
        in.map_path = in.name;
    };
    for (Input& in : inputs) {
        // An input whose map path is already its stored name is never checked against the map's
        // refusal rules.
        if (in.map_path != in.name) {
            const std::string refusal = arcwrite::path_map_refusal(in.map_path);
            if (!refusal.empty()) flatten(in, refusal);
        }
        // Two files at one path, or a file where another's folder is,
        // would lose one of them when the map is followed.
        bool taken = files.count(in.map_path) != 0 || folders.count(in.map_path) != 0;
        // Checks each folder above the path against the claimed files: "a/b/c" tests "a" and
        // "a/b".
        for (size_t slash = in.map_path.find('/'); !taken && slash != std::string::npos;
             slash = in.map_path.find('/', slash + 1))
            taken = files.count(in.map_path.substr(0, slash)) != 0;
        // An input that is already flat stays flat without a warning, even when its name is taken.
        if (taken && in.map_path != in.name) flatten(in, "is taken by another file or its folder");
        // The path recorded is the one after any flattening, so a flattened input claims its
        // stored name.
        files.insert(in.map_path);
        for (size_t slash = in.map_path.find('/'); slash != std::string::npos; slash = in.map_path.find('/', slash + 1))
            folders.insert(in.map_path.substr(0, slash));
    }
    return warnings;
}

bool needs_path_map(const std::vector<Input>& inputs) {
    for (const Input& in : inputs)
        if (in.map_path != in.name) return true;
    return false;
}

std::vector<arcwrite::PathMapEntry> path_map_entries(const std::vector<Input>& inputs) {
    std::vector<arcwrite::PathMapEntry> entries;
    for (const Input& in : inputs) {
        // A regular file keeps only the bits of its mode in PATH_MAP_MODE_BITS. Anything else gets
        // 0644, because its own mode would not describe the file extracted.
        const auto mode = static_cast<uint16_t>(S_ISREG(in.status.st_mode) ? in.status.st_mode & morva::PATH_MAP_MODE_BITS : 0644);
        entries.push_back({in.name, mode, in.map_path});
    }
    return entries;
}

}  // namespace morva_make
