// The files below a directory given with -r: regular files only, in name
// order, links followed, but a link to a file or folder that the tree
// holds under a path of its own is left out (with a warning), so every
// entry is packed under its own path. The walk never enters a directory twice (a link
// back to one above it would loop), lists each file once however many
// names lead to it, and never opens anything but directories, so a FIFO
// cannot make it wait. FIFOs, sockets, devices, links to nothing and links
// back up the tree are skipped with a warning; a file that cannot be
// looked at (no permission, a path too long) is an error, since the user
// asked for it with its folder.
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
    // What the user asked for and cannot be packed: directories that
    // cannot be listed, files that cannot be looked at (errors).
    std::vector<std::string> unreadable;
    std::set<std::pair<dev_t, ino_t>> seen_directories, seen_files;
    // The files and folders below the walked folders reached without a
    // link: a link to one of them is left out, the entry is packed where
    // it is.
    std::set<std::pair<dev_t, ino_t>> real_directories, real_files;
};

// Adds the files below 'directory' to 'walk'.
void walk_tree(const std::string& directory, TreeWalk& walk);

}  // namespace morva_make
