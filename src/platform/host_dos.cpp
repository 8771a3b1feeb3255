// The DOS services mapped onto POSIX.
//
// Handles are file descriptors. Descriptor 4 is the standard printer: the
// descriptor itself when it was open at start, otherwise the system spooler
// (a pipe into lp, opened at the first printer write). Descriptors 0 to 4
// are kept occupied so that files the program opens never take their
// numbers. The null device stands for "NUL". Ctrl-C and the other
// termination signals restore the printer and terminal modes and then end
// the process as killed by the signal.
//
// Output files are new regular files made exclusively without following
// links: an entry they replace is removed first, so nothing is written
// through a link or into a FIFO, device or socket. Only regular files are
// read, so no open waits on a FIFO.
//
// The program's output is code page 437. On a terminal in a UTF-8 locale,
// display output and the screen texts are shown as the glyphs a DOS screen
// had; files, pipes and other terminals get the bytes as they are.
//
// 64-bit file offsets and times on 32-bit hosts as well: archives up to
// 4 GiB are read, and member dates up to 2107 are set and compared.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#ifndef _TIME_BITS
#define _TIME_BITS 64
#endif

#include "platform/host_dos.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

static_assert(sizeof(off_t) >= 8, "file offsets past 2 GiB need a 64-bit off_t");
static_assert(sizeof(time_t) >= 8, "dates past 2038 need a 64-bit time_t");

#include "platform/cp437.h"

namespace morva {

Dos* dos = nullptr;

namespace {

constexpr const char* NULL_DEVICE = "/dev/null";

bool is_nul_name(const char* path) {
    return path[0] == 'N' && path[1] == 'U' && path[2] == 'L' && path[3] == '\0';
}

// The first 'c' in 's', or its end. Each library function the stub calls is
// an import with its own symbol, relocation and table slot, which costs more
// than this loop.
const char* find_char(const char* s, char c) {
    while (*s != '\0' && *s != c) s++;
    return s;
}

// The entry itself, a link not followed. One status call serves this and the
// followed form (one import fewer than lstat beside stat).
int entry_status(const char* path, struct stat& st) {
    return fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW);
}

int dos_error_from_errno() {
    switch (errno) {
    case ENOENT:
    case ENOTDIR:
        return DOS_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return DOS_ACCESS_DENIED;
    case EBADF:
        return DOS_INVALID_HANDLE;
    default:
        return 0x1F;  // general failure
    }
}

// DOS date and time words in local time.
void to_dos_time(time_t t, uint16_t& date, uint16_t& time_word) {
    struct tm local;
    if (localtime_r(&t, &local) == nullptr || local.tm_year < 80) {
        date = (1 << 5) | 1;  // 1 January 1980
        time_word = 0;
        return;
    }
    int year = local.tm_year - 80;
    if (year > 127) year = 127;
    date = static_cast<uint16_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    time_word = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

// The moment whose local date and time are the DOS words. Fields out of
// range (month 0 or 13, day 0, second 62) carry over into the next field as
// in mktime. mktime itself is not used: with TZ unset, glibc duplicates the
// zone name on the heap at every call, once per extracted member. The date
// and time are read as UTC (timegm) and the zone's offset taken off; around a
// change of the clock the offset in force before it wins, as with mktime.
time_t from_dos_time(uint16_t date, uint16_t time_word) {
    struct tm fields {};
    fields.tm_year = (date >> 9) + 80;
    fields.tm_mon = ((date >> 5) & 0x0F) - 1;
    fields.tm_mday = date & 0x1F;
    fields.tm_hour = time_word >> 11;
    fields.tm_min = (time_word >> 5) & 0x3F;
    fields.tm_sec = (time_word & 0x1F) * 2;
    time_t wall = timegm(&fields);

    auto offset = [](time_t at) -> long {
        struct tm local;
        return localtime_r(&at, &local) != nullptr ? local.tm_gmtoff : 0;
    };
    long before = offset(wall - 86400), after = offset(wall + 86400);
    time_t t = wall - before;
    if (offset(t) == before) return t;
    time_t later = wall - after;
    return offset(later) == after ? later : t;
}

// The locale the environment names for characters, as setlocale takes it:
// LC_ALL, else LC_CTYPE, else LANG; an empty variable counts as unset.
const char* character_locale() {
    static const char* const VARIABLES[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* variable : VARIABLES) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return nullptr;
}

class HostDos final : public Dos {
public:
    void start() {
        // Keep the standard descriptors and the printer's number taken.
        for (int fd = 0; fd <= 2; fd++)
            if (fcntl(fd, F_GETFD) < 0) reserve(fd);
        printer_fd_open_ = fcntl(PRINTER_HANDLE, F_GETFD) >= 0;
        if (!printer_fd_open_) reserve(PRINTER_HANDLE);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, nullptr);
        // A write past a file-size limit then fails as on a full disk.
        sigaction(SIGXFSZ, &ignore, nullptr);
        struct termios t;
        bool terminal = tcgetattr(STDOUT_HANDLE, &t) == 0;
        unicode_console_ = terminal && locale_uses_utf8(character_locale());
        c1_console_ = terminal && !unicode_console_;
        mode_mask_ = umask(0);
        umask(mode_mask_);
    }

    int get_version() DOS_OVERRIDE { return 3; }
    char get_switch_char() DOS_OVERRIDE { return '-'; }

    // Without blocking, so that a FIFO's open does not wait for a writer;
    // anything but a regular file (and the null device) is refused.
    int open_file(const char* path, uint8_t, Handle& handle) DOS_OVERRIDE {
        bool nul = is_nul_name(path);
        int fd = ::open(nul ? NULL_DEVICE : path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return dos_error_from_errno();
        struct stat st;
        if (!nul && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            return DOS_ACCESS_DENIED;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        handle = fd;
        return 0;
    }

    int create_file(const char* path, Handle& handle) DOS_OVERRIDE {
        if (is_nul_name(path)) {
            int fd = ::open(NULL_DEVICE, O_WRONLY | O_CLOEXEC);
            if (fd < 0) return dos_error_from_errno();
            handle = fd;
            return 0;
        }
        // Made at the first try when the name is free, as it mostly is; an
        // existing entry is looked at only then.
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::open(path, flags, 0666);
        if (fd < 0 && errno == EEXIST) {
            struct stat st;
            if (entry_status(path, st) == 0) {
                if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && ::access(path, W_OK) != 0)) return DOS_ACCESS_DENIED;
                if (::unlink(path) != 0) return dos_error_from_errno();
            }
            fd = ::open(path, flags, 0666);
        }
        if (fd < 0) return dos_error_from_errno();
        handle = created_file_ = fd;
        return 0;
    }

    int make_directory(const char* path) DOS_OVERRIDE {
        return ::mkdir(path, 0777) == 0 ? 0 : dos_error_from_errno();
    }

    // Created 0666 less the mask, so adding the execute bits never opens a
    // moment where the file is writable by more than the mask allows.
    void set_executable(Handle handle) DOS_OVERRIDE {
        struct stat st;
        if (fstat(handle, &st) == 0 && S_ISREG(st.st_mode)) fchmod(handle, 0777 & ~mode_mask_);
    }

    int close_file(Handle handle) DOS_OVERRIDE {
        if (handle <= PRINTER_HANDLE) return 0;  // standard handles stay open
        if (handle == created_file_) created_file_ = -1;
        return ::close(handle) == 0 ? 0 : dos_error_from_errno();
    }

    int delete_file(const char* path) DOS_OVERRIDE {
        if (is_nul_name(path)) return 0;  // a device is never deleted
        return ::unlink(path) == 0 ? 0 : dos_error_from_errno();
    }

    long read_file(Handle handle, void* buffer, size_t count) DOS_OVERRIDE {
        for (;;) {
            ssize_t n = ::read(handle, buffer, count);
            if (n >= 0) return n;
            if (errno != EINTR) return -1;
        }
    }

    long write_file(Handle handle, const void* buffer, size_t count) DOS_OVERRIDE {
        if (handle == PRINTER_HANDLE && !printer_fd_open_) return spool(buffer, count);
        return write_all(handle, buffer, count);
    }

    int seek_file(Handle handle, int32_t offset, SeekMethod method, uint32_t& position) DOS_OVERRIDE {
        off_t target = offset;
        int whence = SEEK_SET;
        if (method == SeekMethod::FROM_START) target = static_cast<off_t>(static_cast<uint32_t>(offset));
        if (method == SeekMethod::FROM_CURRENT) whence = SEEK_CUR;
        if (method == SeekMethod::FROM_END) whence = SEEK_END;
        off_t result = ::lseek(handle, target, whence);
        if (result < 0) return dos_error_from_errno();
        position = static_cast<uint32_t>(result);
        return 0;
    }

    // A link, even a dangling one, is an entry of its own: a directory when
    // it leads to one (an output directory may be a link), never read-only
    // (replacing it leaves its target alone).
    int get_attributes(const char* path, uint16_t& attributes) DOS_OVERRIDE {
        struct stat st;
        if (entry_status(path, st) != 0) return dos_error_from_errno();
        attributes = 0;
        if (S_ISLNK(st.st_mode)) {
            if (fstatat(AT_FDCWD, path, &st, 0) == 0 && S_ISDIR(st.st_mode)) attributes |= ATTR_DIRECTORY;
        } else if (S_ISDIR(st.st_mode)) {
            attributes |= ATTR_DIRECTORY;
        } else if (S_ISREG(st.st_mode) && ::access(path, W_OK) != 0) {
            attributes |= ATTR_READ_ONLY;
        }
        return 0;
    }

    // The entry itself: a link is not followed, so its own date counts.
    int find_first(const char* path, FoundEntry& entry) DOS_OVERRIDE {
        struct stat st;
        if (entry_status(path, st) != 0) return dos_error_from_errno();
        if (S_ISDIR(st.st_mode)) return DOS_FILE_NOT_FOUND;
        to_dos_time(st.st_mtime, entry.date, entry.time);
        return 0;
    }

    int set_file_time(Handle handle, uint16_t date, uint16_t time_word) DOS_OVERRIDE {
        // A file create_file made is a regular file; any other handle may be
        // the null device, which keeps its times.
        struct stat st;
        if (handle != created_file_) {
            if (fstat(handle, &st) != 0) return dos_error_from_errno();
            if (!S_ISREG(st.st_mode)) return 0;
        }
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = from_dos_time(date, time_word);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        return futimens(handle, times) == 0 ? 0 : dos_error_from_errno();
    }

    void display_char(uint8_t c) DOS_OVERRIDE {
        if (unicode_console_) show(&c, 1, false);
        else write_all(STDOUT_HANDLE, &c, 1);
    }
    void printer_char(uint8_t c) DOS_OVERRIDE { write_file(PRINTER_HANDLE, &c, 1); }

    bool printer_present() DOS_OVERRIDE {
        if (printer_fd_open_) return true;
        if (!spooler_tried_) start_spooler();
        return spooler_fd_ >= 0;
    }

    bool console_takes_c1() DOS_OVERRIDE { return c1_console_; }

    long write_screen_text(Handle handle, const void* buffer, size_t count) DOS_OVERRIDE {
        if (handle != STDOUT_HANDLE || !unicode_console_) return write_file(handle, buffer, count);
        return show(static_cast<const uint8_t*>(buffer), count, true);
    }

    void screen_size(uint16_t& rows, uint16_t& columns) DOS_OVERRIDE {
        struct winsize size {};
        if (ioctl(STDOUT_HANDLE, TIOCGWINSZ, &size) != 0) size = winsize{};
        rows = size.ws_row;
        columns = size.ws_col;
    }

    int read_key() DOS_OVERRIDE {
        uint8_t c = 0;
        if (tcgetattr(STDIN_HANDLE, &key_saved_) == 0) {  // a terminal
            struct termios raw = key_saved_;
            raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
            raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));  // Enter arrives as CR
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
            key_mode_changed_ = true;
            tcsetattr(STDIN_HANDLE, TCSAFLUSH, &raw);  // also discards type-ahead
            long n = read_file(STDIN_HANDLE, &c, 1);
            tcsetattr(STDIN_HANDLE, TCSANOW, &key_saved_);
            key_mode_changed_ = false;
            return n == 1 ? c : -1;
        }
        return read_file(STDIN_HANDLE, &c, 1) == 1 ? c : -1;
    }

    int get_device_info(Handle handle, uint16_t& info) DOS_OVERRIDE {
        struct termios t;
        if (handle != PRINTER_HANDLE || !printer_fd_open_ || tcgetattr(handle, &t) != 0) return 1;
        info = 0x80 | ((t.c_oflag & OPOST) ? 0 : DEVICE_RAW);
        return 0;
    }

    int set_device_info(Handle handle, uint16_t info) DOS_OVERRIDE {
        if (handle != PRINTER_HANDLE) return 1;
        printer_raw_ = (info & DEVICE_RAW) != 0;
        struct termios t;
        if (!printer_fd_open_ || tcgetattr(handle, &t) != 0) return 1;
        if (info & DEVICE_RAW) t.c_oflag &= static_cast<tcflag_t>(~OPOST);
        else t.c_oflag |= OPOST;
        return tcsetattr(handle, TCSANOW, &t) == 0 ? 0 : 1;
    }

    // Every signal that ends a process by default and can be caught; one
    // that was ignored at start stays ignored, as a background job expects.
    void install_break_handler(void (*on_break)()) DOS_OVERRIDE {
        struct sigaction action {};
        action.sa_handler = &HostDos::handle_termination;
        sigfillset(&action.sa_mask);  // one handler at a time
        break_handler_ = on_break;
        for (size_t i = 0; i < TERMINATION_SIGNAL_COUNT; i++) {
            int number = TERMINATION_SIGNALS[i];
            if (sigaction(number, &action, &previous_[i]) == 0 && previous_[i].sa_handler == SIG_IGN)
                sigaction(number, &previous_[i], nullptr);
        }
    }

    // Every name but "/" and NUL is a file name on POSIX; the separators,
    // "." and ".." are refused above this layer.
    bool is_reserved_name(const char*) DOS_OVERRIDE { return false; }

    const char* get_env(const char* name) DOS_OVERRIDE { return std::getenv(name); }

    bool find_running_program(char* path, size_t size) DOS_OVERRIDE {
        ssize_t n = ::readlink("/proc/self/exe", path, size - 1);
        if (n <= 0 || static_cast<size_t>(n) >= size - 1) return false;
        path[n] = '\0';
        return true;
    }

    uint16_t lowest_system_segment() DOS_OVERRIDE { return 0; }
    uint8_t peek(uint16_t, uint16_t) DOS_OVERRIDE { return 0; }

    [[noreturn]] void terminate(int code) DOS_OVERRIDE {
        finish_spooler();
        _exit(code);
    }

    // Raw printing through the spooler asks lp for raw output.
    bool printer_raw_ = false;

private:
    static constexpr int TERMINATION_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM,
                                                   SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};
    static constexpr size_t TERMINATION_SIGNAL_COUNT = sizeof TERMINATION_SIGNALS / sizeof TERMINATION_SIGNALS[0];

    static void handle_termination(int number) {
        HostDos& self = instance();
        if (self.break_handler_ != nullptr) self.break_handler_();
        if (self.key_mode_changed_) tcsetattr(STDIN_HANDLE, TCSANOW, &self.key_saved_);
        for (size_t i = 0; i < TERMINATION_SIGNAL_COUNT; i++)
            if (TERMINATION_SIGNALS[i] == number) sigaction(number, &self.previous_[i], nullptr);
        raise(number);  // delivered on return, with the previous disposition
    }

    // Writes bytes to standard output as the UTF-8 of their glyphs, the left
    // pointer included for 'symbols'. Screen texts are short: one write for
    // any text of up to 64 bytes, more only where the glyphs overflow.
    static long show(const uint8_t* text, size_t count, bool symbols) {
        uint8_t shown[3 * 64];
        size_t done = 0;
        while (done < count) {
            size_t n = 0;
            while (done < count && n + 3 <= sizeof shown) {
                uint8_t c = text[done++];
                n += utf8_encode(symbols ? cp437_symbol_glyph(c) : cp437_glyph(c), shown + n);
            }
            if (write_all(STDOUT_HANDLE, shown, n) != static_cast<long>(n)) return -1;
        }
        return static_cast<long>(count);
    }

    static void reserve(int fd) {
        int null_fd = ::open(NULL_DEVICE, O_RDWR);
        if (null_fd >= 0 && null_fd != fd) {
            dup2(null_fd, fd);
            ::close(null_fd);
        }
    }

    static long write_all(int fd, const void* buffer, size_t count) {
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        size_t done = 0;
        while (done < count) {
            ssize_t n = ::write(fd, p + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        return done == 0 && count != 0 ? -1 : static_cast<long>(done);
    }

    // The spooler: started at the first printer write when lp is on PATH.
    long spool(const void* buffer, size_t count) {
        if (!spooler_tried_) start_spooler();
        if (spooler_fd_ < 0) return 0;  // no printer: the bytes are dropped
        return write_all(spooler_fd_, buffer, count);
    }

    static bool on_path(const char* program) {
        const char* path = std::getenv("PATH");
        if (path == nullptr) return false;
        char candidate[4096];
        while (*path) {
            const char* end = find_char(path, ':');
            size_t n = static_cast<size_t>(end - path);
            size_t m = std::strlen(program);
            if (n + m + 2 <= sizeof candidate) {
                std::memcpy(candidate, n ? path : ".", n ? n : 1);
                size_t k = n ? n : 1;
                candidate[k] = '/';
                std::memcpy(candidate + k + 1, program, m + 1);
                if (::access(candidate, X_OK) == 0) return true;
            }
            if (*end == '\0') break;
            path = end + 1;
        }
        return false;
    }

    void start_spooler() {
        spooler_tried_ = true;
        if (!on_path("lp")) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_t pid = fork();
        if (pid < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return;
        }
        if (pid == 0) {
            dup2(fds[0], STDIN_HANDLE);
            ::close(fds[0]);
            ::close(fds[1]);
            int null_fd = ::open(NULL_DEVICE, O_WRONLY);
            if (null_fd >= 0) dup2(null_fd, STDOUT_HANDLE);  // lp's "request id" line
            if (printer_raw_) execlp("lp", "lp", "-s", "-o", "raw", static_cast<char*>(nullptr));
            else execlp("lp", "lp", "-s", static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(fds[0]);
        fcntl(fds[1], F_SETFD, FD_CLOEXEC);
        spooler_fd_ = fds[1];
        spooler_pid_ = pid;
    }

    void finish_spooler() {
        if (spooler_fd_ < 0) return;
        ::close(spooler_fd_);
        spooler_fd_ = -1;
        int status;
        while (waitpid(spooler_pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }

public:
    // Built at the first call in zero-filled storage: a static object with
    // its defaults in place would take its bytes in the program file.
    static HostDos& instance() {
        alignas(HostDos) static unsigned char storage[sizeof(HostDos)];
        static HostDos* host = nullptr;
        if (host == nullptr) host = new (storage) HostDos;
        return *host;
    }

private:
    // The regular file create_file made last, while it is open.
    int created_file_ = -1;
    bool printer_fd_open_ = false;
    bool unicode_console_ = false;
    bool c1_console_ = false;
    mode_t mode_mask_ = 022;
    bool spooler_tried_ = false;
    int spooler_fd_ = -1;
    pid_t spooler_pid_ = -1;
    struct termios key_saved_ {};
    volatile sig_atomic_t key_mode_changed_ = 0;
    void (*break_handler_)() = nullptr;
    struct sigaction previous_[TERMINATION_SIGNAL_COUNT] = {};
};

}  // namespace

#ifdef MORVA_ONE_HOST
// The services of the one host: the object 'dos' points to is the HostDos.
namespace {
HostDos& host(Dos* services) { return static_cast<HostDos&>(*services); }
}  // namespace

int Dos::get_version() { return host(this).get_version(); }
char Dos::get_switch_char() { return host(this).get_switch_char(); }
int Dos::open_file(const char* path, uint8_t mode, Handle& handle) {
    return host(this).open_file(path, mode, handle);
}
int Dos::create_file(const char* path, Handle& handle) { return host(this).create_file(path, handle); }
int Dos::close_file(Handle handle) { return host(this).close_file(handle); }
int Dos::delete_file(const char* path) { return host(this).delete_file(path); }
int Dos::make_directory(const char* path) { return host(this).make_directory(path); }
void Dos::set_executable(Handle handle) { host(this).set_executable(handle); }
long Dos::read_file(Handle handle, void* buffer, size_t count) {
    return host(this).read_file(handle, buffer, count);
}
long Dos::write_file(Handle handle, const void* buffer, size_t count) {
    return host(this).write_file(handle, buffer, count);
}
int Dos::seek_file(Handle handle, int32_t offset, SeekMethod method, uint32_t& position) {
    return host(this).seek_file(handle, offset, method, position);
}
int Dos::get_attributes(const char* path, uint16_t& attributes) {
    return host(this).get_attributes(path, attributes);
}
int Dos::find_first(const char* path, FoundEntry& entry) { return host(this).find_first(path, entry); }
int Dos::set_file_time(Handle handle, uint16_t date, uint16_t time) {
    return host(this).set_file_time(handle, date, time);
}
void Dos::display_char(uint8_t c) { host(this).display_char(c); }
void Dos::printer_char(uint8_t c) { host(this).printer_char(c); }
bool Dos::printer_present() { return host(this).printer_present(); }
bool Dos::console_takes_c1() { return host(this).console_takes_c1(); }
long Dos::write_screen_text(Handle handle, const void* buffer, size_t count) {
    return host(this).write_screen_text(handle, buffer, count);
}
void Dos::screen_size(uint16_t& rows, uint16_t& columns) { host(this).screen_size(rows, columns); }
int Dos::read_key() { return host(this).read_key(); }
int Dos::get_device_info(Handle handle, uint16_t& info) { return host(this).get_device_info(handle, info); }
int Dos::set_device_info(Handle handle, uint16_t info) { return host(this).set_device_info(handle, info); }
void Dos::install_break_handler(void (*on_break)()) { host(this).install_break_handler(on_break); }
bool Dos::is_reserved_name(const char* name) { return host(this).is_reserved_name(name); }
const char* Dos::get_env(const char* name) { return host(this).get_env(name); }
bool Dos::find_running_program(char* path, size_t size) {
    return host(this).find_running_program(path, size);
}
uint16_t Dos::lowest_system_segment() { return host(this).lowest_system_segment(); }
uint8_t Dos::peek(uint16_t segment, uint16_t offset) { return host(this).peek(segment, offset); }
void Dos::terminate(int code) { host(this).terminate(code); }
#endif

bool locale_uses_utf8(const char* name) {
    if (name == nullptr) return false;
    const char* dot = find_char(name, '.');
    const char* codeset = *dot == '.' ? dot + 1 : name;
    // "utf8" without regard to case or hyphens, up to a modifier.
    static const char UTF8[] = "utf8";
    size_t matched = 0;
    for (const char* p = codeset; *p != '\0' && *p != '@'; p++) {
        if (*p == '-') continue;
        if (matched == 4 || (*p | 0x20) != UTF8[matched]) return false;
        matched++;
    }
    return matched == 4;
}

Dos& host_dos(int& argc, char**& argv) {
    // argv[0] is the program's path only when it holds a '/': a bare name
    // was found through PATH, and the current directory may hold another
    // file of that name. Without a path the program's file is found by
    // the system's record of it.
    static char no_path[] = "";
    if (argc > 0 && *find_char(argv[0], '/') == '\0') argv[0] = no_path;
    HostDos& host = HostDos::instance();
    host.start();
    return host;
}

}  // namespace morva
