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
#include <fstream>
#include <stdexcept>

#include "arcwrite/arc_writer.h"

namespace testing_support {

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
