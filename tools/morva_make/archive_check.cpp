// Finding the archive in a file and running the stub's walk over it.
#include "morva_make/archive_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "archive/member_header.h"
#include "base/arc_format.h"
#include "base/le.h"
#include "base/messages.h"
#include "driver/startup.h"
#include "morva_make/shown.h"
#include "platform/dos.h"

namespace morva_make {

namespace {

// In the child: the stub's run over 'path', ending the process.
[[noreturn]] void walk_in_this_process(const std::string& path, const std::vector<std::string>& switches) {
    // The walk changes its arguments in place.
    std::vector<std::string> storage{path};
    storage.insert(storage.end(), switches.begin(), switches.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());
    char** args = argv.data();
    morva::dos.start(argc, args);
    // The host takes a bare argv[0] for a name found through PATH; here it
    // is a file the user named, in the current directory.
    args[0] = storage[0].data();

    // The stub would look for itself elsewhere when its path does not open;
    // here that would walk morva-make, so the run ends as the stub's does
    // when it finds no file. A FIFO is opened without waiting for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) morva::fatal_exit("Can't find: ", path.c_str(), 3);
    std::vector<uint8_t> head(ARCHIVE_HEAD_SIZE);
    ssize_t n = 0;
    for (ssize_t got; n < static_cast<ssize_t>(head.size()) &&
                      (got = read(fd, head.data() + n, head.size() - static_cast<size_t>(n))) > 0;)
        n += got;
    close(fd);
    morva::set_archive_start(
        find_archive_start(head.data(), static_cast<size_t>(std::max<ssize_t>(n, 0)), static_cast<uint64_t>(st.st_size)));
    morva::exit_run(morva::stub_main(argc, args));
}

}  // namespace

uint32_t find_archive_start(const uint8_t* head, size_t n, uint64_t file_size) {
    const uint32_t none = static_cast<uint32_t>(std::min<uint64_t>(file_size, UINT32_MAX));
    if (n >= 2 && head[0] == morva::HEADER_MARK && head[1] <= morva::METHOD_LAST_IN_HEADER) return 0;
    // The first marker whose stamp points past itself and into the file:
    // a stub inside the archive (stored as a member) comes later.
    for (size_t at = 0; at + sizeof(morva::StubStamp) <= n; at++) {
        if (std::memcmp(head + at, morva::STUB_MARKER, morva::STUB_MARKER_SIZE) != 0) continue;
        const uint32_t stamp = morva::load_le32(head + at + morva::STUB_MARKER_SIZE);
        if (stamp >= at + sizeof(morva::StubStamp) && stamp <= file_size) return stamp;
    }
    return none;
}

int walk_archives(const std::vector<std::string>& paths, const std::vector<std::string>& switches) {
    int worst = 0;
    for (const std::string& path : paths) {
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = fork();
        if (pid < 0) {
            std::fprintf(stderr, "morva-make: %s: no process for the walk (%s)\n", shown_on(stderr, path).c_str(), std::strerror(errno));
            return 2;
        }
        if (pid == 0) walk_in_this_process(path, switches);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        int code;
        if (WIFEXITED(status)) {
            code = WEXITSTATUS(status);
        } else {
            std::fprintf(stderr, "morva-make: %s: the walk ended by signal %d\n", shown_on(stderr, path).c_str(), WTERMSIG(status));
            code = 128 + WTERMSIG(status);
        }
        worst = std::max(worst, code);
    }
    return worst;
}

}  // namespace morva_make
