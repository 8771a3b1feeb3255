// The DOS services mapped onto POSIX.
//
// Handles are file descriptors. Descriptor 4 is the standard printer: the
// descriptor itself when it was open at start, otherwise the system spooler
// (a pipe into lp, opened at the first printer write). Descriptors 0 to 4
// are kept occupied so that files the program opens never take their
// numbers. The null device stands for the program's own "NUL" (the quiet
// switch); a member named NUL is an ordinary file. Ctrl-C and the other
// termination signals restore the printer and terminal modes and then end
// the process as killed by the signal.
//
// Output files are new regular files made exclusively without following
// links, so nothing is written through a link or into a FIFO, device or
// socket. One that replaces an entry is written beside it under a name of
// its own and renamed over it when complete: until then the old entry
// stays, and it stays when the member fails. Only regular files are read,
// so no open waits on a FIFO.
//
// The program's output is code page 437. On a terminal in a UTF-8 locale,
// the screen texts, and a member's text that is not UTF-8 itself, are shown
// as the glyphs a DOS screen had; files, pipes and other terminals get the
// bytes as they are.
//
// 64-bit file offsets and times on 32-bit hosts as well: archives up to
// 4 GiB are read, and member dates up to 2107 are set and compared.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#ifndef _TIME_BITS
#define _TIME_BITS 64
#endif

#include "platform/dos.h"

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
#include <cstdio>
#include <cstdlib>
#include <cstring>

static_assert(sizeof(off_t) >= 8, "file offsets past 2 GiB need a 64-bit off_t");
static_assert(sizeof(time_t) >= 8, "dates past 2038 need a 64-bit time_t");

#include "platform/cp437.h"
#include "platform/shared_rules.h"
#include "platform/sizes.h"

namespace morva {

Dos dos;

namespace {

constexpr const char* NULL_DEVICE = "/dev/null";

// Appended to a member's path for the file that is to replace an entry;
// the two digits are tried from 00 to 99.
constexpr char TEMPORARY_SUFFIX[] = ".~mv00";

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

constexpr int TERMINATION_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM,
                                       SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};
constexpr size_t TERMINATION_SIGNAL_COUNT = sizeof TERMINATION_SIGNALS / sizeof TERMINATION_SIGNALS[0];

// What the host keeps between calls. Zero-filled storage: an object with
// its defaults in place would take its bytes in the program file, so
// Dos::start sets the fields that do not start at zero.
struct PosixHost {
    // The member's file create_file made, until it is put in place or
    // discarded; -1 if none. Whether it replaces an entry: then it is
    // written under temporary_path and renamed to final_path.
    int created_file;
    bool replacing;
    // The file was given its permission bits (a path map's): a replaced
    // file's bits do not come back over them.
    bool permissions_given;
    char final_path[SIZES.path + 64];
    char temporary_path[SIZES.path + 64];
    bool printer_fd_open;
    bool unicode_console;
    C1Controls c1_controls;
    // The member's text is shown as code page 437 glyphs.
    bool member_glyphs;
    mode_t mode_mask;
    // Raw printing through the spooler asks lp for raw output.
    bool printer_raw;
    bool spooler_tried;
    bool spooler_failed;
    int spooler_fd;
    pid_t spooler_pid;
    struct termios key_saved;
    volatile sig_atomic_t key_mode_changed;
    void (*break_handler)();
    struct sigaction previous[TERMINATION_SIGNAL_COUNT];
};

PosixHost host;

void handle_termination(int number) {
    if (host.break_handler != nullptr) host.break_handler();
    if (host.key_mode_changed) tcsetattr(STDIN_HANDLE, TCSANOW, &host.key_saved);
    for (size_t i = 0; i < TERMINATION_SIGNAL_COUNT; i++)
        if (TERMINATION_SIGNALS[i] == number) sigaction(number, &host.previous[i], nullptr);
    raise(number);  // delivered on return, with the previous disposition
}

long write_all(int fd, const void* buffer, size_t count) {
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

// Writes bytes to standard output as the UTF-8 of their glyphs, the left
// pointer included for 'symbols'. Screen texts are short: one write for
// any text of up to 64 bytes, more only where the glyphs overflow.
long show(const uint8_t* text, size_t count, bool symbols) {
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

void reserve(int fd) {
    int null_fd = ::open(NULL_DEVICE, O_RDWR);
    if (null_fd >= 0 && null_fd != fd) {
        dup2(null_fd, fd);
        ::close(null_fd);
    }
}

bool on_path(const char* program) {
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

// The spooler: started at the first printer write when lp is on PATH.
void start_spooler() {
    host.spooler_tried = true;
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
        if (host.printer_raw) execlp("lp", "lp", "-s", "-o", "raw", static_cast<char*>(nullptr));
        else execlp("lp", "lp", "-s", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(fds[0]);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    host.spooler_fd = fds[1];
    host.spooler_pid = pid;
}

// Closes the spooler's pipe and waits for it: false when it failed (lp
// without a destination prints its complaint and exits 1).
bool finish_spooler() {
    if (host.spooler_fd < 0) return !host.spooler_failed;
    ::close(host.spooler_fd);
    host.spooler_fd = -1;
    int status = 0;
    while (waitpid(host.spooler_pid, &status, 0) < 0 && errno == EINTR) {
    }
    host.spooler_failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    return !host.spooler_failed;
}

long spool(const void* buffer, size_t count) {
    if (!host.spooler_tried) start_spooler();
    if (host.spooler_fd < 0) return 0;  // no printer: the bytes are dropped
    const long written = write_all(host.spooler_fd, buffer, count);
    if (written == static_cast<long>(count)) return written;
    // The spooler has gone (a closed pipe): a printer that is not there.
    finish_spooler();
    host.spooler_failed = true;
    return static_cast<long>(count);
}

}  // namespace

void Dos::start(int& argc, char**& argv) {
    // argv[0] is the program's path only when it holds a '/': a bare name
    // was found through PATH, and the current directory may hold another
    // file of that name. Without a path the program's file is found by
    // the system's record of it.
    static char no_path[] = "";
    if (argc > 0 && *find_char(argv[0], '/') == '\0') argv[0] = no_path;
    host.created_file = -1;
    host.spooler_fd = -1;
    host.spooler_pid = -1;
    // Keep the standard descriptors and the printer's number taken.
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0) reserve(fd);
    host.printer_fd_open = fcntl(PRINTER_HANDLE, F_GETFD) >= 0;
    if (!host.printer_fd_open) reserve(PRINTER_HANDLE);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    // A write past a file-size limit then fails as on a full disk.
    sigaction(SIGXFSZ, &ignore, nullptr);
    struct termios t;
    bool terminal = tcgetattr(STDOUT_HANDLE, &t) == 0;
    host.unicode_console = terminal && locale_uses_utf8(character_locale());
    host.c1_controls = !terminal ? C1Controls::NONE : host.unicode_console ? C1Controls::UTF8 : C1Controls::BYTES;
    host.mode_mask = umask(0);
    umask(host.mode_mask);
}

int Dos::get_version() { return 3; }
char Dos::get_switch_char() { return '-'; }
char Dos::path_separator() { return '/'; }

// Without blocking, so that a FIFO's open does not wait for a writer;
// anything but a regular file (and the null device) is refused.
int Dos::open_file(const char* path, uint8_t, Handle& handle) {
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

// A new name is made at the first try, exclusively: an entry that appeared
// since the name was looked at fails it, and the program asks again. A
// replacing file is made under a name of its own beside the old entry and
// renamed over it once complete, so a failed member never costs the old
// file.
int Dos::create_file(const char* path, bool replace, Handle& handle) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    const size_t n = std::strlen(path);
    if (n + sizeof TEMPORARY_SUFFIX > sizeof host.final_path) return DOS_ACCESS_DENIED;
    int fd;
    if (!replace) {
        fd = ::open(path, flags, 0666);
        if (fd < 0) return errno == EEXIST ? DOS_FILE_EXISTS : dos_error_from_errno();
    } else {
        struct stat st;
        if (entry_status(path, st) == 0 &&
            (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && ::access(path, W_OK) != 0)))
            return DOS_ACCESS_DENIED;
        std::memcpy(host.temporary_path, path, n);
        char* suffix = host.temporary_path + n;
        std::memcpy(suffix, TEMPORARY_SUFFIX, sizeof TEMPORARY_SUFFIX);
        fd = -1;
        for (int i = 0; i < 100 && fd < 0; i++) {
            suffix[4] = static_cast<char>('0' + i / 10);
            suffix[5] = static_cast<char>('0' + i % 10);
            fd = ::open(host.temporary_path, flags, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) return dos_error_from_errno();
    }
    std::memcpy(host.final_path, path, n + 1);
    host.replacing = replace;
    host.permissions_given = false;
    handle = host.created_file = fd;
    return 0;
}

int Dos::put_in_place(Handle handle) {
    int result = 0;
    if (handle == host.created_file && host.replacing) {
        // The replaced file's permission bits, with the execute bits its
        // new content asked for.
        struct stat old, now;
        if (!host.permissions_given && entry_status(host.final_path, old) == 0 && S_ISREG(old.st_mode) &&
            fstat(handle, &now) == 0)
            fchmod(handle, (old.st_mode & 0777) | (now.st_mode & 0111));
        if (::rename(host.temporary_path, host.final_path) != 0) {
            result = dos_error_from_errno();
            ::unlink(host.temporary_path);
        }
    }
    host.created_file = -1;
    ::close(handle);
    return result;
}

void Dos::discard_file(Handle handle) {
    if (handle != host.created_file) return;  // in place already, or never made
    host.created_file = -1;
    ::close(handle);
    ::unlink(host.replacing ? host.temporary_path : host.final_path);
}

int Dos::make_directory(const char* path) { return ::mkdir(path, 0777) == 0 ? 0 : dos_error_from_errno(); }

// Created 0666 less the mask, so adding the execute bits never opens a
// moment where the file is writable by more than the mask allows.
void Dos::set_executable(Handle handle) {
    struct stat st;
    if (fstat(handle, &st) == 0 && S_ISREG(st.st_mode)) fchmod(handle, 0777 & ~host.mode_mask);
}

// Set on the open file, so the bits belong to what was written, whatever
// appears at its name meanwhile.
void Dos::set_permissions(Handle handle, uint16_t bits) {
    if (handle != host.created_file) return;
    const mode_t mode = bits & 0777 & ~host.mode_mask;
    // Most files take the bits they were made with: no call for them.
    if (mode != (0666 & ~host.mode_mask)) fchmod(handle, mode);
    host.permissions_given = true;
}

void Dos::set_path_utf8_from(size_t) {}

int Dos::close_file(Handle handle) {
    if (handle <= PRINTER_HANDLE) return 0;  // standard handles stay open
    if (handle == host.created_file) host.created_file = -1;
    return ::close(handle) == 0 ? 0 : dos_error_from_errno();
}

long Dos::read_file(Handle handle, void* buffer, size_t count) {
    for (;;) {
        ssize_t n = ::read(handle, buffer, count);
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

long Dos::write_file(Handle handle, const void* buffer, size_t count) {
    if (handle == PRINTER_HANDLE && !host.printer_fd_open) return spool(buffer, count);
    return write_all(handle, buffer, count);
}

int Dos::seek_file(Handle handle, int32_t offset, SeekMethod method, uint32_t& position) {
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
int Dos::get_attributes(const char* path, uint16_t& attributes) {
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
int Dos::find_first(const char* path, FoundEntry& entry) {
    struct stat st;
    if (entry_status(path, st) != 0) return dos_error_from_errno();
    if (S_ISDIR(st.st_mode)) return DOS_FILE_NOT_FOUND;
    to_dos_time(st.st_mtime, entry.date, entry.time);
    return 0;
}

int Dos::set_file_time(Handle handle, uint16_t date, uint16_t time_word) {
    // A file create_file made is a regular file; any other handle may be
    // the null device, which keeps its times.
    struct stat st;
    if (handle != host.created_file) {
        if (fstat(handle, &st) != 0) return dos_error_from_errno();
        if (!S_ISREG(st.st_mode)) return 0;
    }
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = from_dos_time(date, time_word);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    return futimens(handle, times) == 0 ? 0 : dos_error_from_errno();
}

bool Dos::begin_member_text(const uint8_t* block, size_t count) {
    bool utf8 = host.unicode_console && is_utf8_text(block, count);
    host.member_glyphs = host.unicode_console && !utf8;
    return utf8;
}

void Dos::display_char(uint8_t c) { display_text(&c, 1); }

long Dos::display_text(const uint8_t* text, size_t count) {
    return host.member_glyphs ? show(text, count, false) : write_all(STDOUT_HANDLE, text, count);
}

void Dos::printer_char(uint8_t c) { write_file(PRINTER_HANDLE, &c, 1); }

bool Dos::printer_present() {
    if (host.printer_fd_open) return true;
    if (!host.spooler_tried) start_spooler();
    // A spooler that ended before its input did has failed.
    int status = 0;
    if (host.spooler_fd >= 0 && waitpid(host.spooler_pid, &status, WNOHANG) == host.spooler_pid) {
        ::close(host.spooler_fd);
        host.spooler_fd = -1;
        host.spooler_failed = true;
    }
    return host.spooler_fd >= 0;
}

bool Dos::finish_printing() { return host.printer_fd_open || finish_spooler(); }

C1Controls Dos::console_c1_controls() { return host.c1_controls; }

long Dos::write_screen_text(Handle handle, const void* buffer, size_t count) {
    if (handle != STDOUT_HANDLE || !host.unicode_console) return write_file(handle, buffer, count);
    return show(static_cast<const uint8_t*>(buffer), count, true);
}

void Dos::screen_size(uint16_t& rows, uint16_t& columns) {
    struct winsize size {};
    if (ioctl(STDOUT_HANDLE, TIOCGWINSZ, &size) != 0) size = winsize{};
    rows = size.ws_row;
    columns = size.ws_col;
}

int Dos::read_key() {
    uint8_t c = 0;
    if (tcgetattr(STDIN_HANDLE, &host.key_saved) == 0) {  // a terminal
        struct termios raw = host.key_saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));  // Enter arrives as CR
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        host.key_mode_changed = true;
        tcsetattr(STDIN_HANDLE, TCSAFLUSH, &raw);  // also discards type-ahead
        long n = read_file(STDIN_HANDLE, &c, 1);
        tcsetattr(STDIN_HANDLE, TCSANOW, &host.key_saved);
        host.key_mode_changed = false;
        return n == 1 ? c : -1;
    }
    return read_file(STDIN_HANDLE, &c, 1) == 1 ? c : -1;
}

int Dos::get_device_info(Handle handle, uint16_t& info) {
    struct termios t;
    if (handle != PRINTER_HANDLE || !host.printer_fd_open || tcgetattr(handle, &t) != 0) return 1;
    info = 0x80 | ((t.c_oflag & OPOST) ? 0 : DEVICE_RAW);
    return 0;
}

int Dos::set_device_info(Handle handle, uint16_t info) {
    if (handle != PRINTER_HANDLE) return 1;
    host.printer_raw = (info & DEVICE_RAW) != 0;
    struct termios t;
    if (!host.printer_fd_open || tcgetattr(handle, &t) != 0) return 1;
    if (info & DEVICE_RAW) t.c_oflag &= static_cast<tcflag_t>(~OPOST);
    else t.c_oflag |= OPOST;
    return tcsetattr(handle, TCSANOW, &t) == 0 ? 0 : 1;
}

// Every signal that ends a process by default and can be caught; one that
// was ignored at start stays ignored, as a background job expects.
void Dos::install_break_handler(void (*on_break)()) {
    struct sigaction action {};
    action.sa_handler = &handle_termination;
    sigfillset(&action.sa_mask);  // one handler at a time
    host.break_handler = on_break;
    for (size_t i = 0; i < TERMINATION_SIGNAL_COUNT; i++) {
        int number = TERMINATION_SIGNALS[i];
        if (sigaction(number, &action, &host.previous[i]) == 0 && host.previous[i].sa_handler == SIG_IGN)
            sigaction(number, &host.previous[i], nullptr);
    }
}

// Every name but "/" and NUL is a file name on POSIX; the separators, "."
// and ".." are refused above this layer.
bool Dos::is_reserved_name(const char*) { return false; }

const char* Dos::get_env(const char* name) { return std::getenv(name); }

bool Dos::find_running_program(char* path, size_t size) {
    ssize_t n = ::readlink("/proc/self/exe", path, size - 1);
    if (n <= 0 || static_cast<size_t>(n) >= size - 1) return false;
    path[n] = '\0';
    return true;
}

uint16_t Dos::lowest_system_segment() { return 0; }
uint8_t Dos::peek(uint16_t, uint16_t) { return 0; }

void Dos::terminate(int code) {
    finish_spooler();
    _exit(code);
}

}  // namespace morva
