// The files below a directory given with -r: regular files only, in name
// order, links followed. The walk never enters a directory twice (a link
// back to one above it would loop), lists each file once however many
// names lead to it, and never opens anything but directories, so a FIFO
// cannot make it wait.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace morva_make {

struct TreeWalk {
    std::vector<std::string> files;     // paths, in the order to pack them
    std::vector<std::string> skipped;   // what was left out and why (warnings)
    std::vector<std::string> unreadable;  // directories that could not be listed (errors)
    std::set<std::pair<dev_t, ino_t>> seen_directories, seen_files;
};

// Adds the files below 'directory' to 'walk'.
void walk_tree(const std::string& directory, TreeWalk& walk);

}  // namespace morva_make
