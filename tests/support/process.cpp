#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "arcwrite/arc_writer.h"
#include "support/dosbox.h"

namespace testing_support {

namespace {
ProcessResult run_in_dosbox(const std::string& program, const std::vector<std::string>& args,
                            const ProcessOptions& options);
}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options) {
    Command c{program, {options.argv0.empty() ? program : options.argv0}};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    return run_command(c, options);
}

ProcessResult run_stub(const std::string& program, const std::vector<std::string>& args,
                       const ProcessOptions& options) {
    return run_stub_command(stub_command(program, args, options.argv0), options);
}

ProcessResult run_make(const std::vector<std::string>& args, const ProcessOptions& options) {
    return run_process(make_path(), maker_args(args), options);
}

ProcessResult run_stub_command(const Command& command, const ProcessOptions& options) {
    if (under_dosbox()) {
        // The launcher's word, perhaps behind a wrapper such as timeout
        // (DOSBox's run has a time limit of its own).
        auto at = std::find(command.argv.begin(), command.argv.end(), launcher()[0]);
        if (at != command.argv.end() && at + 1 != command.argv.end())
            return run_in_dosbox(*(at + 1), std::vector<std::string>(at + 2, command.argv.end()), options);
    }
    ProcessResult result = run_command(command, options);
    // Now and then, on a loaded machine, Wine ends a program it has just
    // started with status 1 before the program has run at all: no banner
    // on standard output (anything on standard error is Wine's own; the
    // stub writes nothing there). Unless told to be quiet, the stub prints
    // its banner before anything else, so that result is never the stub's;
    // such a start is tried again, a little later each time.
    const bool quiet = std::any_of(command.argv.begin() + 1, command.argv.end(), [](const std::string& word) {
        return (word[0] == '-' || word[0] == '/') && word.find_first_of("Qq") != std::string::npos;
    });
    for (int retry = 1; retry <= 4 && !quiet && under_wine() && result.exit_code == 1 && result.out.empty();
         retry++) {
        std::fprintf(stderr, "Wine ended the stub before it started (attempt %d): %s\n", retry,
                     result.err.c_str());
        usleep(static_cast<useconds_t>(200000 * retry));
        result = run_command(command, options);
    }
    return result;
}

namespace {

std::string current_dir() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : ".";
}

std::string parent_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The stub under test, or a file made from it, run in DOSBox: the folder
// of drive C: is dos_drive_root(), the current directory the DOS path of
// the run's, the program run by its DOS path under its DOS program name (a
// link beside it while it runs), POSIX paths below the drive's folder
// given as DOS paths, the input as the keys file. What DOS cannot be
// given (a folder off the drive, a command tail past 127 bytes, an
// argument with a space) ends the run with the reason on standard error.
ProcessResult run_in_dosbox(const std::string& program, const std::vector<std::string>& args,
                            const ProcessOptions& options) {
    namespace fs = std::filesystem;
    ProcessResult result;
    auto refuse = [&result](const std::string& why) {
        result.err = "The DOSBox launcher cannot run this: " + why + "\n";
        std::fprintf(stderr, "%s", result.err.c_str());
        return result;
    };
    std::string cwd = options.cwd.empty() ? current_dir() : options.cwd;
    if (cwd[0] != '/') cwd = current_dir() + "/" + cwd;
    const std::string dos_cwd = dos_path(cwd);
    if (dos_cwd.empty()) return refuse("the folder " + cwd + " is not on drive C: (" + dos_drive_root() + ")");
    const std::string file = program[0] == '/' ? program : cwd + "/" + program;
    const std::string name = dos_program_name(file.substr(file.rfind('/') + 1));
    if (name.empty()) return refuse(file + " has no 8.3 program name");

    std::string tail;
    for (const std::string& arg : args) {
        std::string word = arg;
        if (!word.empty() && word[0] == '/' && !dos_path(word).empty()) word = dos_path(word);
        if (word.empty() || word.find_first_of(" \t<>|") != std::string::npos)
            return refuse("the argument '" + arg + "' cannot be given on a DOS command line");
        tail += " " + word;
    }
    if (tail.size() > 126) return refuse("the command tail" + tail + " is longer than DOS's 127 bytes");

    // The program under its DOS name: a link beside it, or a copy on the
    // drive when it lives elsewhere (the stub itself).
    std::string folder = parent_of(file), made_folder;
    if (dos_path(folder).empty()) folder = made_folder = make_temp_dir();
    const std::string run_file = folder + "/" + name;
    const bool linked = run_file != file;
    std::error_code error;
    if (linked) {
        if (fs::exists(run_file, error)) return refuse(run_file + " is there already");
        if (link(file.c_str(), run_file.c_str()) != 0) fs::copy_file(file, run_file, error);
    }

    std::string line = dos_path(run_file);
    for (char c : tail) line += c == '%' ? std::string("%%") : std::string(1, c);  // a batch line's %

    DosRunOptions dos;
    dos.keys = options.input;
    dos.file_size_limit = options.file_size_limit;
    dos.before = {"cd " + dos_cwd};
    for (const std::string& e : options.env) dos.before.push_back("set " + e);
    DosRunResult r = run_dos(dos_drive_root(), line, dos);
    if (linked) fs::remove(run_file, error);
    if (!made_folder.empty()) fs::remove_all(made_folder, error);
    if (r.not_found) return refuse("DOSBox did not find " + line);
    result.out = r.out;
    result.exit_code = r.exit_code;
    if (r.timed_out) result.signal = SIGKILL;
    return result;
}

}  // namespace

ProcessResult run_command(const Command& command, const ProcessOptions& options) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        if (options.close_stdin) close(0);
        if (!options.printer_file.empty()) {
            int fd = open(options.printer_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0 && fd != 4) {
                dup2(fd, 4);
                close(fd);
            }
        } else {
            close(4);
        }
        for (int fd = 5; fd < 64; fd++) close(fd);
        if (options.file_size_limit >= 0) {
            signal(SIGXFSZ, options.file_size_signal ? SIG_DFL : SIG_IGN);
            struct rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                                   static_cast<rlim_t>(options.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
        for (const std::string& e : options.env) putenv(const_cast<char*>(e.c_str()));
        exec_command(command);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    if (options.input.empty()) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
    }
    ProcessResult result;
    bool out_open = true, err_open = true;
    // A process that writes on and on (a walk going round) is stopped too.
    const time_t deadline = time(nullptr) + 300;
    while (out_open || err_open || in_pipe[1] >= 0) {
        if (time(nullptr) > deadline) break;
        struct pollfd fds[3];
        int n = 0;
        if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
        if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
        if (in_pipe[1] >= 0) fds[n++] = {in_pipe[1], POLLOUT, 0};
        if (poll(fds, n, options.silence_seconds * 1000) <= 0) break;
        for (int i = 0; i < n; i++) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in_pipe[1]) {
                ssize_t w = write(in_pipe[1], options.input.data() + written, options.input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                if (w <= 0 || written == options.input.size()) {
                    close(in_pipe[1]);
                    in_pipe[1] = -1;
                }
                continue;
            }
            char buffer[65536];
            ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
            bool is_out = fds[i].fd == out_pipe[0];
            if (r <= 0) {
                (is_out ? out_open : err_open) = false;
            } else {
                (is_out ? result.out : result.err).append(buffer, static_cast<size_t>(r));
            }
        }
    }
    if (in_pipe[1] >= 0) close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 300 && !ended; i++) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) usleep(i == 0 ? 1000 : 100000);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

std::string make_temp_dir() {
    if (under_dosbox()) {
        // Below drive C:'s folder, under a name DOS shows as it is.
        const std::string root = dos_drive_root();
        mkdir(root.c_str(), 0777);
        static std::mt19937 random(std::random_device{}());
        for (int attempt = 0; attempt < 1000; attempt++) {
            std::string name = root + "/t";
            for (int i = 0; i < 7; i++) name += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
            if (mkdir(name.c_str(), 0700) == 0) return name;
        }
        throw std::runtime_error("mkdir below " + root);
    }
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/morva-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp");
    return buffer.data();
}

void write_executable(const std::string& path, const std::vector<unsigned char>& bytes) {
    arcwrite::write_file(path, bytes);
    chmod(path.c_str(), 0755);
}

std::string after_banner(const std::string& out) {
    // The banner ends at the first empty line the walk's title starts with.
    size_t title = out.find("\r\nUnarcing: ");
    if (title == std::string::npos) title = out.find("\r\nSearching: ");
    return title == std::string::npos ? out : out.substr(title);
}

}  // namespace testing_support
