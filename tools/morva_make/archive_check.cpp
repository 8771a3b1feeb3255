// Running the stub's walk over the archive in a file.
#include "morva_make/archive_check.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "archive/member_header.h"
#include "base/messages.h"
#include "driver/startup.h"
#include "morva_make/archive_find.h"
#include "morva_make/shown.h"
#include "platform/dos.h"

namespace morva_make {

namespace {

// The signals that end morva-make: while a walk runs they end the walk
// first, through the stub's own handler (which removes a file it was
// extracting), and then morva-make by the same signal.
const int PASSED_SIGNALS[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                              SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL};
constexpr size_t PASSED_SIGNAL_COUNT = sizeof PASSED_SIGNALS / sizeof PASSED_SIGNALS[0];

volatile sig_atomic_t walk_child = 0;
volatile sig_atomic_t ending_signal = 0;

extern "C" void pass_to_walk(int signal_number) {
    ending_signal = signal_number;
    if (walk_child > 0) kill(static_cast<pid_t>(walk_child), signal_number);
}

sigset_t passed_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : PASSED_SIGNALS) sigaddset(&set, s);
    return set;
}

// Ends the child before the stub's run as the stub ends a run: its
// message, silenced by -Q as all of its messages are.
[[noreturn]] void end_before_walk(bool quiet, const char* first, const char* second, int code) {
    morva::Handle nul = -1;
    if (quiet && morva::dos.open_file("NUL", 0, nul) == 0) morva::message_handle = nul;
    morva::fatal_exit(first, second, code);
}

// In the child: the stub's run over 'path', ending the process.
[[noreturn]] void walk_in_this_process(const std::string& path, const std::vector<std::string>& arguments) {
    const sigset_t passed = passed_signal_set();
    sigprocmask(SIG_UNBLOCK, &passed, nullptr);
    // The walk changes its arguments in place.
    std::vector<std::string> storage{path};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());
    char** args = argv.data();
    morva::dos.start(argc, args);
    // The host takes a bare argv[0] for a name found through PATH; here it
    // is a file the user named, in the current directory.
    args[0] = storage[0].data();
    const bool quiet = !arguments.empty() && arguments[0] == "-Q";

    // The stub would look for itself elsewhere when its path does not open;
    // here that would walk morva-make, so the run ends as the stub's does
    // when it finds no file. A FIFO is opened without waiting for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) end_before_walk(quiet, "Can't find: ", path.c_str(), 3);
    const ReadAt read_at = [fd](uint64_t offset, uint8_t* into, size_t n) -> size_t {
        size_t done = 0;
        while (done < n) {
            const ssize_t got = pread(fd, into + done, n - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        return done;
    };
    const std::optional<uint32_t> start = locate_archive(read_at, static_cast<uint64_t>(st.st_size));
    close(fd);
    if (!start) end_before_walk(quiet, path.c_str(), " - holds no archive.", 5);
    morva::set_archive_start(*start);
    morva::exit_run(morva::stub_main(argc, args));
}

}  // namespace

int walk_archives(const std::vector<std::string>& paths, const std::vector<std::string>& arguments) {
    int worst = 0;
    for (const std::string& path : paths) {
        std::fflush(stdout);
        std::fflush(stderr);
        // Held from before the fork until the child is known to the handler.
        const sigset_t passed = passed_signal_set();
        sigset_t before;
        sigprocmask(SIG_BLOCK, &passed, &before);
        const pid_t pid = fork();
        if (pid < 0) {
            sigprocmask(SIG_SETMASK, &before, nullptr);
            std::fprintf(stderr, "morva-make: %s: no process for the walk (%s)\n", shown_on(stderr, path).c_str(), std::strerror(errno));
            return 2;
        }
        if (pid == 0) walk_in_this_process(path, arguments);
        walk_child = pid;
        struct sigaction pass {}, previous[PASSED_SIGNAL_COUNT];
        pass.sa_handler = pass_to_walk;
        sigemptyset(&pass.sa_mask);
        for (size_t k = 0; k < PASSED_SIGNAL_COUNT; k++) {
            // A signal ignored at start (nohup, a background job) stays ignored.
            if (sigaction(PASSED_SIGNALS[k], nullptr, &previous[k]) == 0 && previous[k].sa_handler != SIG_IGN)
                sigaction(PASSED_SIGNALS[k], &pass, nullptr);
        }
        sigprocmask(SIG_SETMASK, &before, nullptr);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        walk_child = 0;
        for (size_t k = 0; k < PASSED_SIGNAL_COUNT; k++) sigaction(PASSED_SIGNALS[k], &previous[k], nullptr);
        if (ending_signal != 0) raise(ending_signal);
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
