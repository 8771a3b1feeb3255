/*
 * Test helpers around a scratch directory for morva-make. MakerDir writes inputs into the
 * directory, runs the maker there through run_make and runs the files it made through run_stub,
 * always with the directory as working directory. spawn_make and wait_measured split one maker run
 * in two, so a test can signal or watch the child while it runs before collecting its exit status,
 * signal, wall time and peak memory; run_measured joins the two. mixed_input builds seeded test
 * data and listed_names reads member names back out of a listing.
 */
#include "support/maker_dir.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "arcwrite/arc_writer.h"
#include "support/stub_under_test.h"

namespace testing_support {

// Written at path(name) through arcwrite::write_file.
void MakerDir::put(const std::string& name, const Bytes& content) const { arcwrite::write_file(path(name), content); }

// Binding a Unix socket creates its node in the directory; false when socket or bind fails, for
// instance when the name exists already.
bool MakerDir::put_socket(const std::string& name) const {
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path(name).c_str());
    const bool made = bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(sock);
    return made;
}

// The maker's working directory is the scratch directory; env entries are added to its environment
// and input is fed to its standard input.
ProcessResult MakerDir::make(const std::vector<std::string>& args, const std::vector<std::string>& env,
                             const std::string& input) const {
    ProcessOptions o;
    o.cwd = dir;
    o.env = env;
    o.input = input;
    return run_make(args, o);
}

// silence_seconds is how long the run may stay silent before run_command stops waiting and kills
// it.
ProcessResult MakerDir::run_made(const std::string& name, const std::vector<std::string>& args,
                                 int silence_seconds) const {
    ProcessOptions o;
    o.cwd = dir;
    o.silence_seconds = silence_seconds;
    return run_stub(path(name), args, o);
}

std::vector<std::string> MakerDir::leftovers() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Any name containing ".morva-" anywhere counts; only the directory's top level is
        // scanned, not its subdirectories.
        if (name.find(".morva-") != std::string::npos) found.push_back(name);
    }
    return found;
}

pid_t spawn_make(const std::vector<std::string>& args, const std::string& cwd, int out_fd, int err_fd) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Exit status 126 when the directory cannot be entered and 127 when execv fails, so a test
        // can tell either from an exit of the maker itself.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        const struct rlimit no_core = {0, 0};  // SIGQUIT and the like would leave one
        setrlimit(RLIMIT_CORE, &no_core);
        // Standard input is always the null device, and each output stream passed as -1 goes there
        // too.
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(out_fd < 0 ? null : out_fd, 1);
        dup2(err_fd < 0 ? null : err_fd, 2);
        const std::string make = make_path();
        // Arguments pass through maker_args just as in run_make, so a measured run gets the same
        // command line as an ordinary one.
        const std::vector<std::string> all = maker_args(args);
        std::vector<char*> argv{const_cast<char*>(make.c_str())};
        for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(make.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// Blocks in wait4 until the child ends; seconds runs from 'start', so taking it before spawn_make
// counts the whole run.
Measured wait_measured(pid_t pid, std::chrono::steady_clock::time_point start) {
    Measured m;
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.max_rss_kb = usage.ru_maxrss;
    // exit_code stays -1 and signal stays 0 unless the matching status test holds.
    if (WIFEXITED(status)) m.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) m.signal = WTERMSIG(status);
    return m;
}

Measured run_measured(const std::vector<std::string>& args, const std::string& cwd) {
    const auto start = std::chrono::steady_clock::now();
    return wait_measured(spawn_make(args, cwd, -1, -1), start);
}

// The same seed always gives the same bytes. Each draw is a run of 3 to 302 copies of one byte one
// time in 16, eight random bytes one time in 16, otherwise one of the eight words; for r = 4096,
// 4096 % 16 = 0 gives 3 + 196 = 199 bytes of value 16.
Bytes mixed_input(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    static const char* WORDS[] = {"archive ", "member ", "stub ", "the ", "of ", "\n", "squeeze ", "0x90 "};
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        const unsigned r = rng();
        if (r % 16 == 0) {
            out.insert(out.end(), 3 + r % 300, static_cast<uint8_t>(r >> 8));
        } else if (r % 16 == 1) {
            for (int k = 0; k < 8; k++) out.push_back(static_cast<uint8_t>(rng()));
        } else {
            const char* w = WORDS[(r >> 4) % 8];
            out.insert(out.end(), w, w + std::strlen(w));
        }
    }
    // The last piece can overshoot 'size'; the data is cut back to exactly 'size' bytes.
    out.resize(size);
    return out;
}

// Rows start after the first line beginning with eight dashes and a tab and end at the next line
// beginning "----"; a row's name is its text up to the first space, or the whole line. With no
// such header line the result is empty.
std::vector<std::string> listed_names(const std::string& listing) {
    std::vector<std::string> names;
    std::istringstream lines(listing);
    std::string line;
    bool in_table = false;
    while (std::getline(lines, line)) {
        if (line.rfind("--------\t", 0) == 0) {
            in_table = true;
        } else if (in_table && line.rfind("----", 0) == 0) {
            break;
        } else if (in_table) {
            names.push_back(line.substr(0, line.find(' ')));
        }
    }
    return names;
}

}  // namespace testing_support
