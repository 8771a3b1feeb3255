// The -r walk.
#include "morva_make/tree_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace morva_make {

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "not a regular file";
}

std::string joined(const std::string& directory, const std::string& name) {
    return directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
}

}  // namespace

void walk_tree(const std::string& directory, TreeWalk& walk) {
    struct stat st;
    if (stat(directory.c_str(), &st) != 0) {
        walk.unreadable.push_back(directory + ": cannot be read (" + std::strerror(errno) + ")");
        return;
    }
    if (!walk.seen_directories.insert({st.st_dev, st.st_ino}).second) {
        walk.skipped.push_back(directory + ": leads back to a directory already walked (a link); skipped");
        return;
    }
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) {
        walk.unreadable.push_back(directory + ": cannot be read (" + std::strerror(errno) +
                                  "); make it readable or leave it out");
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = joined(directory, name);
        if (stat(path.c_str(), &st) != 0) {
            // A dangling link names nothing to pack.
            walk.skipped.push_back(path + ": leads to nothing (" + std::string(std::strerror(errno)) + "); skipped");
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            walk_tree(path, walk);
        } else if (!S_ISREG(st.st_mode)) {
            walk.skipped.push_back(path + ": is " + kind_of(st.st_mode) + ", not a file; skipped");
        } else if (!walk.seen_files.insert({st.st_dev, st.st_ino}).second) {
            walk.skipped.push_back(path + ": the same file as one already packed; skipped");
        } else {
            walk.files.push_back(path);
        }
    }
}

}  // namespace morva_make
