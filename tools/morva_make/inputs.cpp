// Input arguments, stored-name rules, the checks before writing, and the
// file reader.
#include "morva_make/inputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "arcwrite/arc_writer.h"
#include "morva_make/dos_names.h"
#include "morva_make/output_file.h"
#include "platform/shared_rules.h"

namespace morva_make {

namespace {

// The size of the one buffer a FileSource reads into: each next() returns at most this many bytes,
// and copying a pipe goes through the same buffer.
constexpr size_t BLOCK_SIZE = 256 * 1024;

// Trailing slashes are dropped but a lone '/' is kept, so 'dir/' gives 'dir' and '/' stays '/'.
std::string base_name(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// One decimal place, e.g. 5368709120 bytes gives '5.0 GiB'.
std::string gib(uint64_t size) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(size) / (1024.0 * 1024.0 * 1024.0));
    return text;
}

}  // namespace

Input parse_input(const std::string& argument, const NameRules& rules) {
    Input in;
    in.argument = argument;
    // FILE=NAME splits at the last '='; only an existing file whose own
    // path has a '/' after its last '=' is taken whole.
    const size_t eq = rules.walked ? std::string::npos : argument.rfind('=');
    struct stat st;
    // E.g. 'docs/a=b.txt=README' stores docs/a=b.txt as README; 'x=y/z' is taken whole only when
    // that path exists, and otherwise stores x under 'y/z', which the separator rule below
    // refuses. The stat serves only as an existence test.
    const bool renamed = eq != std::string::npos &&
                         (argument.find('/', eq) == std::string::npos || stat(argument.c_str(), &st) != 0);
    in.path = renamed ? argument.substr(0, eq) : argument;
    in.name = renamed ? argument.substr(eq + 1) : base_name(argument);
    in.named = renamed;
    // A -r caller replaces this with the walked path once parsing has succeeded.
    in.map_path = in.name;
    if (in.path.empty()) throw UsageError("'" + argument + "': no file before the '='");
    const std::string plain_fix = in.path + "=NEWNAME";
    // --dos-names is offered only for a base name: a FILE=NAME name is kept as given even with
    // --dos-names.
    const std::string fix = plain_fix + (renamed ? "" : ", or --dos-names for an automatic one");
    if (in.name.empty())
        throw UsageError(renamed ? "'" + argument + "': the name after '=' is empty"
                                 : "'" + argument + "': has no file name to store; name the file");
    // With automatic names a base name skips the checks below: assign_dos_names keeps it only when
    // fits_dos_name accepts it and otherwise gives it a made name. A FILE=NAME name is still
    // checked here, since it is always kept.
    if (rules.automatic_names && !renamed) return in;
    const std::string stored = in.path + ": the stored name '" + in.name + "' ";
    if (in.name == "." || in.name == "..")
        throw UsageError(in.path + ": '" + in.name + "' cannot be stored as a name; give " + plain_fix);
    if (in.name.find_first_of("/\\:") != std::string::npos)
        throw UsageError(stored + "contains a path separator ('/', '\\' or ':'); archives hold no directories; give " +
                         plain_fix);
    if (in.name.size() > arcwrite::NAME_MAX_LENGTH)
        throw UsageError(in.path + ": the name '" + in.name + "' is longer than 12 characters (" +
                         std::to_string(in.name.size()) + "); store it under a shorter one: " + plain_fix +
                         ", or give --dos-names for an automatic one");
    // Bytes below 20h and 7Fh are refused; bytes above 7Fh pass.
    for (unsigned char c : in.name)
        if (c < 0x20 || c == 0x7F)
            throw UsageError(stored + "holds a control character (shown as '?'); give " + fix);
    if (in.name.find_first_of("*?") != std::string::npos)
        throw UsageError(stored + "holds '*' or '?', which unpacking reads as a wildcard; give " + fix);
    if (in.name.find_first_not_of(' ') == std::string::npos)
        throw UsageError(in.path + ": the stored name is only spaces; give " + fix);
    // Device names and < > " | are refused only when the file is to unpack on Windows or DOS.
    if (rules.windows_names && morva::is_dos_device_name(in.name.c_str()))
        throw UsageError(stored + "is a device to Windows and DOS (CON, PRN, AUX, NUL, COM1, LPT1 ..., with any "
                         "extension), which opens the device instead of making the file; give " + fix);
    if (rules.windows_names && in.name.find_first_of("<>\"|") != std::string::npos)
        throw UsageError(stored + "holds a character Windows refuses in a file name (< > \" |); give " + fix);
    return in;
}

namespace {

// As in parse_input, --dos-names is offered only to an input whose name came from its base name.
std::string taken_message(const Input& in) {
    return in.path + ": the name '" + in.name +
           "' is already taken by another file (names are compared without case); give " + in.path +
           "=OTHERNAME" + (in.named ? "" : ", or --dos-names for an automatic one");
}

}  // namespace

// The first holder of a name passes; each later one, compared upper-cased, gets its own message,
// e.g. a.txt, A.TXT and a.Txt give two.
std::vector<std::string> duplicate_names(const std::vector<Input>& inputs) {
    std::vector<std::string> found;
    std::set<std::string> taken;
    for (const Input& in : inputs)
        if (!taken.insert(arcwrite::upcase(in.name)).second) found.push_back(taken_message(in));
    return found;
}

// Three passes in order of precedence. Every FILE=NAME name is kept even when it clashes (the
// clash is only reported); the reserved name is added after them, so a given name equal to it is
// not reported here. Fitting base names are then kept first come, first served, and every input
// left over gets a made name, entered in 'taken' at once so the next one gets the next free
// number: README and readme give README and README~1.
std::vector<size_t> assign_dos_names(std::vector<Input>& inputs, std::vector<std::string>& clashes,
                                     const std::string& reserved) {
    std::set<std::string> taken;
    std::vector<bool> kept(inputs.size());
    for (size_t i = 0; i < inputs.size(); i++) {
        if (!inputs[i].named) continue;
        kept[i] = true;
        if (!taken.insert(arcwrite::upcase(inputs[i].name)).second) clashes.push_back(taken_message(inputs[i]));
    }
    // A given name may be the reserved one: whether that is a problem
    // depends on what else is written, which the caller knows.
    if (!reserved.empty()) taken.insert(reserved);
    for (size_t i = 0; i < inputs.size(); i++)
        if (!inputs[i].named && fits_dos_name(inputs[i].name))
            kept[i] = taken.insert(arcwrite::upcase(inputs[i].name)).second;
    std::vector<size_t> renamed;
    for (size_t i = 0; i < inputs.size(); i++) {
        if (kept[i]) continue;
        inputs[i].name = make_dos_name(inputs[i].name, taken);
        // make_dos_name's result is already upper case, so it goes into 'taken' as it is.
        taken.insert(inputs[i].name);
        renamed.push_back(i);
    }
    return renamed;
}

void check_input(Input& in) {
    // stat follows links, so a link is judged by its target and 'status' describes the target.
    if (stat(in.path.c_str(), &in.status) != 0)
        throw IoError(in.path + ": cannot be read (" + std::strerror(errno) + ")");
    if (S_ISDIR(in.status.st_mode)) {
        std::string directory = in.path;
        while (!directory.empty() && directory.back() == '/') directory.pop_back();
        throw UsageError(in.path +
                         ": is a directory; an archive holds files only: give -r to pack the files in it, or name "
                         "them (" + directory + "/*)");
    }
    if (S_ISREG(in.status.st_mode)) {
        const uint64_t size = static_cast<uint64_t>(in.status.st_size);
        // Only regular files have a size to check here; a pipe's length is checked while
        // FileSource copies it.
        if (size > arcwrite::SIZE_LIMIT)
            throw UsageError(in.path + ": is " + std::to_string(size) + " bytes (" + gib(size) +
                             "); a member holds at most 4294967295 bytes (4 GiB - 1); split the file");
        // Opened and closed at once, only to learn whether reading is allowed; no byte is read.
        const int fd = open(in.path.c_str(), O_RDONLY);
        if (fd < 0)
            throw IoError(in.path + ": cannot be read (" + std::strerror(errno) + "); make it readable, or leave it out");
        close(fd);
    } else if (access(in.path.c_str(), R_OK) != 0) {
        // Opening a pipe here would wait for its writer: only ask.
        throw IoError(in.path + ": cannot be read (" + std::strerror(errno) + ")");
    }
}

// Regular files and block devices are read in place, since lseek can return them to the start; any
// other input is drained into a temporary file whose descriptor then replaces fd_, so next() and
// rewind() work the same for both.
FileSource::FileSource(const Input& input) : path_(input.path), buffer_(BLOCK_SIZE) {
    fd_ = open(path_.c_str(), O_RDONLY);
    if (fd_ < 0) fail(errno);
    struct stat st;
    if (fstat(fd_, &st) != 0) fail(errno);
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return;
    // Unseekable: keep a copy that can be read again.
    std::FILE* copy = std::tmpfile();
    if (copy == nullptr) throw IoError(path_ + ": no temporary copy can be made (" + std::strerror(errno) + ")");
    // dup keeps a descriptor to the temporary file after fclose releases the FILE.
    const int copy_fd = dup(fileno(copy));
    std::fclose(copy);
    if (copy_fd < 0) fail(errno);
    // Counted before writing, so the copy stops as soon as the input passes the limit, not at its
    // end.
    uint64_t total = 0;
    for (;;) {
        const ssize_t n = read(fd_, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved before close can change it.
            const int error = errno;
            close(copy_fd);
            fail(error);
        }
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        if (total > arcwrite::SIZE_LIMIT) {
            close(copy_fd);
            throw UsageError(path_ + ": gives more than 4294967295 bytes (4 GiB - 1), the most a member holds");
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(copy_fd, buffer_.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            // A write of zero bytes is taken as a full disk, so the loop cannot spin on it.
            if (w <= 0) {
                const int error = w < 0 ? errno : ENOSPC;
                close(copy_fd);
                throw IoError(path_ + ": the temporary copy cannot be written (" + std::strerror(error) + ")");
            }
            done += w;
        }
    }
    // The original input is no longer needed; the copy's offset sits at its end after the writes,
    // hence the rewind.
    close(fd_);
    fd_ = copy_fd;
    rewind();
}

FileSource::~FileSource() {
    if (fd_ >= 0) close(fd_);
}

void FileSource::fail(int error) const {
    throw IoError(path_ + ": cannot be read (" + std::strerror(error) + ")");
}

// Retries a read interrupted by a signal and returns 0 at the end of the input. 'data' points into
// buffer_ and stays valid only until the next call.
size_t FileSource::next(const uint8_t*& data) {
    for (;;) {
        const ssize_t n = read(fd_, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno);
        data = buffer_.data();
        return static_cast<size_t>(n);
    }
}

void FileSource::rewind() {
    // lseek returns the new offset, so anything but 0 is a failure.
    if (lseek(fd_, 0, SEEK_SET) != 0) fail(errno);
}

}  // namespace morva_make
