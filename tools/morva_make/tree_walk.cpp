// The -r walk.
#include "morva_make/tree_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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

// How the user gets a file the walk cannot look at into the archive.
std::string cannot_look_fix(int error) {
    if (error == ENAMETOOLONG)
        return "its path is longer than the " + std::to_string(PATH_MAX) +
               " bytes the system takes: run morva-make in a folder nearer to it, or move it up";
    return "make it readable (and its folder searchable), or leave it out";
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
            const int error = errno;
            struct stat link;
            if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && (error == ENOENT || error == ELOOP)) {
                // A dangling link (or a loop of links) names nothing to pack.
                walk.skipped.push_back(path + ": leads to nothing (" + std::strerror(error) + "); skipped");
            } else {
                walk.unreadable.push_back(path + ": cannot be packed (" + std::strerror(error) + "); " +
                                          cannot_look_fix(error));
            }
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
