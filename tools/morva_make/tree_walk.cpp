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

// Only reached for something that stat found to be neither a directory nor a regular file. Since
// stat follows links, this is never a link itself.
const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "not a regular file";
}

// How the user gets a file the walk cannot look at into the archive.
std::string cannot_look_fix(int error) {
    // A path that is too long gets a hint about its length. Every other error gets the permission
    // hint.
    if (error == ENAMETOOLONG)
        return "its path is longer than the " + std::to_string(PATH_MAX) +
               " bytes the system takes: run morva-make in a folder nearer to it, or move it up";
    return "make it readable (and its folder searchable), or leave it out";
}

// Adds no extra slash after a directory that already ends in one, so "/" and "etc" give "/etc". An
// empty directory gives the name alone.
std::string joined(const std::string& directory, const std::string& name) {
    return directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
}

// Notes every file and folder below 'directory' reached without a link.
void note_real_entries(const std::string& directory, TreeWalk& walk) {
    // A folder that cannot be opened is passed over silently here; walk_below reports it.
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> folders;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        const std::string path = joined(directory, name);
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode)) walk.real_files.insert({st.st_dev, st.st_ino});
        // lstat does not follow links, so only entries reached without a link are recorded. The
        // walk recurses only into folders recorded for the first time. It does so after closedir,
        // so at most one directory stream is open at once.
        if (S_ISDIR(st.st_mode) && walk.real_directories.insert({st.st_dev, st.st_ino}).second) folders.push_back(path);
    }
    closedir(dir);
    for (const std::string& folder : folders) note_real_entries(folder, walk);
}

// Declared ahead because walk_tree, defined before it, calls it.
void walk_below(const std::string& directory, TreeWalk& walk);

}  // namespace

// The files and folders the tree holds under their own paths are known
// first: a link that sorts before its target (python3.11's
// _sysconfigdata__linux_*.py, a doc folder linked to another) then never
// takes the target's place, and the target comes back where it was.
void walk_tree(const std::string& directory, TreeWalk& walk) {
    struct stat st;
    // The root itself counts as real, so a link inside the tree back to the root is skipped rather
    // than walked.
    if (stat(directory.c_str(), &st) == 0) walk.real_directories.insert({st.st_dev, st.st_ino});
    note_real_entries(directory, walk);
    walk_below(directory, walk);
}

namespace {

void walk_below(const std::string& directory, TreeWalk& walk) {
    struct stat st;
    // stat follows links, so a folder reached through a link is identified by its target.
    if (stat(directory.c_str(), &st) != 0) {
        walk.unreadable.push_back(directory + ": cannot be read (" + std::strerror(errno) + ")");
        return;
    }
    // seen_directories records only the folders this walk has entered, which is separate from
    // real_directories. Reaching the same folder a second time skips it.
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
    // Names are sorted bytewise so the packing order does not depend on readdir's order. The
    // stream is closed before any recursion.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = joined(directory, name);
        if (stat(path.c_str(), &st) != 0) {
            const int error = errno;
            struct stat link;
            // A failure counts as "leads to nothing" only when the entry is a link and the error
            // is ENOENT or ELOOP. Any other failure is an error.
            if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && (error == ENOENT || error == ELOOP)) {
                // A dangling link (or a loop of links) names nothing to pack.
                walk.skipped.push_back(path + ": leads to nothing (" + std::strerror(error) + "); skipped");
            } else {
                walk.unreadable.push_back(path + ": cannot be packed (" + std::strerror(error) + "); " +
                                          cannot_look_fix(error));
            }
            continue;
        }
        struct stat own;
        const bool link = lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
        const std::pair<dev_t, ino_t> target{st.st_dev, st.st_ino};
        // A link whose target lies outside the real sets is followed, and its target is packed
        // under the link's path.
        if (link && (S_ISDIR(st.st_mode) ? walk.real_directories : walk.real_files).count(target)) {
            walk.skipped.push_back(path + ": a link to " + (S_ISDIR(st.st_mode) ? "a folder" : "a file") +
                                   " packed under its own path; skipped");
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            walk_below(path, walk);
        } else if (!S_ISREG(st.st_mode)) {
            walk.skipped.push_back(path + ": is " + kind_of(st.st_mode) + ", not a file; skipped");
        } else if (!walk.seen_files.insert({st.st_dev, st.st_ino}).second) {
            walk.skipped.push_back(path + ": the same file as one already packed; skipped");
        } else {
            walk.files.push_back(path);
        }
    }
}

}  // namespace

}  // namespace morva_make
