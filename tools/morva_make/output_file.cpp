// The temporary output file, its rename onto the output, and the clean-up
// when the run fails or is interrupted.
#include "morva_make/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "arcwrite/arc_writer.h"
#include "arcwrite/pack_member.h"

namespace morva_make {

namespace {

constexpr size_t BUFFER_SIZE = 256 * 1024;

// The temporary file's path for the signal handler; empty when there is
// none. Only written outside the handler, before and after the file exists.
char pending_temporary[PATH_MAX + 64];

extern "C" void remove_and_die(int signal_number) {
    if (pending_temporary[0] != '\0') unlink(pending_temporary);
    // Leave the terminal's line clean when a progress bar was on it.
    if (isatty(2)) {
        static const char CLEAR[] = "\r\033[K";
        ssize_t ignored = ::write(2, CLEAR, sizeof CLEAR - 1);
        (void)ignored;
    }
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

// Every signal whose default action ends the process and that a handler
// may catch; SIGPIPE and SIGXFSZ are ignored instead.
const int CLEANUP_SIGNALS[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                               SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL};

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void install_signal_cleanup() {
    struct sigaction action {};
    action.sa_handler = remove_and_die;
    sigemptyset(&action.sa_mask);
    for (int s : CLEANUP_SIGNALS) {
        // A signal ignored at start (nohup, a background job) stays ignored.
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

void check_output(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return;
    const char* kind = S_ISDIR(st.st_mode)    ? "a directory"
                       : S_ISFIFO(st.st_mode) ? "a FIFO"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                     : "not a regular file";
    throw IoError(path + ": is " + kind + ", not a file; it is left as it is: give the name of a file to write");
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
    check_output(path);
    const std::string directory = directory_of(path);
    std::string pattern = directory + "/." + base_of(path) + ".morva-XXXXXX";
    if (pattern.size() >= PATH_MAX) throw UsageError(path + ": the path is too long");
    // The handler must never see a half-copied name: block the signals
    // while the file is made and its name recorded.
    sigset_t block, old;
    sigemptyset(&block);
    for (int s : CLEANUP_SIGNALS) sigaddset(&block, s);
    sigprocmask(SIG_BLOCK, &block, &old);
    fd_ = mkstemp(pattern.data());
    const int error = errno;
    if (fd_ >= 0) {
        temporary_ = pattern;
        std::memcpy(pending_temporary, pattern.c_str(), pattern.size() + 1);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (fd_ < 0)
        throw IoError(path + ": cannot be written: no new file can be made in " + directory + " (" +
                      std::strerror(error) + ")");
    buffer_.reserve(BUFFER_SIZE);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) close(fd_);
    if (!committed_ && !temporary_.empty()) {
        unlink(temporary_.c_str());
        pending_temporary[0] = '\0';
    }
}

void OutputFile::fail(int error) {
    throw IoError(path_ + ": cannot be written (" + std::strerror(error) + ")");
}

void OutputFile::write(const uint8_t* data, size_t size) {
    if (offset_ + size > arcwrite::SIZE_LIMIT)
        throw arcwrite::TooLarge("the output would be larger than 4 GiB - 1 bytes, more than the stub can read");
    offset_ += size;
    while (size > 0) {
        const size_t n = std::min(size, BUFFER_SIZE - buffer_.size());
        buffer_.insert(buffer_.end(), data, data + n);
        data += n;
        size -= n;
        if (buffer_.size() == BUFFER_SIZE) drain();
    }
}

void OutputFile::drain() {
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    buffer_.clear();
}

void OutputFile::write_at(uint64_t offset, const arcwrite::Bytes& bytes) {
    drain();
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
}

void OutputFile::commit(mode_t mode) {
    drain();
    if (fsync(fd_) != 0 && errno != EINVAL) fail(errno);
    if (fchmod(fd_, mode) != 0) fail(errno);
    if (close(fd_) != 0) {
        fd_ = -1;
        fail(errno);
    }
    fd_ = -1;
    check_output(path_);  // again: it may have been replaced while packing
    if (rename(temporary_.c_str(), path_.c_str()) != 0) fail(errno);
    committed_ = true;
    pending_temporary[0] = '\0';
}

}  // namespace morva_make
