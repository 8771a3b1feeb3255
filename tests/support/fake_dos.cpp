/*
 * Implements FakeDos over in-memory maps keyed by path. open_ maps each handle, numbered from 5
 * upward, to a path, a position and nul/writable flags, and every read, write, seek and close goes
 * through it. create_file starts a file that put_in_place or discard_file then finishes: a
 * replacing create writes under the path plus TEMPORARY_SUFFIX, and only put_in_place moves it
 * over the real file. run_guarded and terminate pair setjmp with longjmp, so a run that ends
 * returns to the test. The free functions reset run state, set a password, load an archive and run
 * the stub's main inside run_guarded.
 */
#include "support/fake_dos.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "archive/byte_source.h"
#include "archive/member_header.h"
#include "base/messages.h"
#include "base/run_state.h"
#include "driver/startup.h"

namespace testing_support {

using morva::Handle;

// The jmp_buf lives in this frame, so exit_jump_ is cleared on both paths and a terminate after
// the body returns aborts instead of jumping.
int FakeDos::run_guarded(const std::function<int()>& body) {
    std::jmp_buf jump;
    exit_jump_ = &jump;
    // setjmp gives 0 on the first pass; a longjmp from terminate comes back here with 1, and
    // exit_code then holds the code.
    if (setjmp(jump) != 0) {
        exit_jump_ = nullptr;
        return exit_code;
    }
    int result = body();
    exit_jump_ = nullptr;
    return result;
}

void FakeDos::terminate(int code) {
    exit_code = code;
    // Outside run_guarded there is no frame to return to, so the process aborts.
    if (exit_jump_ == nullptr) std::abort();
    std::longjmp(*exit_jump_, 1);
}

static bool is_nul(const char* path) { return std::strcmp(path, "NUL") == 0; }

// The mode is ignored; NUL opens as a writable device whose reads give 0 bytes, while any other
// name must already be in 'files' and opens read-only.
int FakeDos::open_file(const char* path, uint8_t, Handle& handle) {
    if (is_nul(path)) {
        handle = next_handle_++;
        open_[handle] = OpenFile{path, 0, true, true};
        return 0;
    }
    if (!files.count(path)) return morva::DOS_FILE_NOT_FOUND;
    handle = next_handle_++;
    open_[handle] = OpenFile{path, 0, false, false};
    return 0;
}

int FakeDos::create_file(const char* path, bool replace, Handle& handle) {
    std::string p = path;
    // A file listed in appear_at_create lands on the disk before the existence check, so a create
    // that does not replace it fails with DOS_FILE_EXISTS.
    auto appearing = appear_at_create.find(p);
    if (appearing != appear_at_create.end()) {
        files[p] = appearing->second;
        appear_at_create.erase(appearing);
    }
    const bool exists = files.count(p) || directories.count(p);
    if (exists && !replace) return morva::DOS_FILE_EXISTS;
    // A file the program reads (its own) is not made over, as DOS's
    // sharing mode on that open refuses it. (A POSIX or Windows host would
    // put a new file in its place while the open one reads on.)
    for (const auto& entry : open_)
        if (entry.second.path == p && !entry.second.writable) return morva::DOS_ACCESS_DENIED;
    if (read_only.count(p) || directories.count(p)) return morva::DOS_ACCESS_DENIED;
    auto slash = p.rfind('/');
    // The parent folder must exist: "A/B" needs "A", while "B" and "/B" need no parent.
    if (slash != std::string::npos && slash > 0 && !directories.count(p.substr(0, slash)))
        return 3;  // path not found
    // Replacing "X" writes "X.~new" and leaves "X" whole until put_in_place; a new file is written
    // under its own name at once.
    const std::string written = replace ? p + TEMPORARY_SUFFIX : p;
    files[written].clear();
    executable.erase(written);
    handle = next_handle_++;
    open_[handle] = OpenFile{written, 0, false, true};
    // Only one pending file is kept; a second create overwrites the record, and the first handle
    // then closes as a plain file.
    pending_ = Pending{handle, p, replace};
    return 0;
}

int FakeDos::put_in_place(Handle handle) {
    // A handle that is not the pending one is only closed.
    if (!pending_ || pending_->handle != handle) return close_file(handle);
    const Pending done = *pending_;
    pending_.reset();
    close_file(handle);
    if (done.replacing) {
        const std::string temporary = done.path + TEMPORARY_SUFFIX;
        files[done.path] = std::move(files[temporary]);
        files.erase(temporary);
        auto time = file_times.find(temporary);
        if (time != file_times.end()) {
            file_times[done.path] = time->second;
            file_times.erase(time);
        }
        // The replaced file's permission stays; the content may add one.
        if (executable.erase(temporary)) executable.insert(done.path);
    }
    return 0;
}

void FakeDos::discard_file(Handle handle) {
    // A handle that is not pending is left open and untouched.
    if (!pending_ || pending_->handle != handle) return;
    const Pending done = *pending_;
    pending_.reset();
    close_file(handle);
    const std::string written = done.replacing ? done.path + TEMPORARY_SUFFIX : done.path;
    files.erase(written);
    executable.erase(written);
}

int FakeDos::make_directory(const char* path) {
    std::string p = path;
    auto slash = p.rfind('/');
    // Returns DOS_ACCESS_DENIED when the name is already a folder or file, and 3 when the parent
    // is missing, as create_file does.
    if (directories.count(p) || files.count(p)) return morva::DOS_ACCESS_DENIED;
    if (slash != std::string::npos && slash > 0 && !directories.count(p.substr(0, slash))) return 3;
    directories.insert(p);
    return 0;
}

void FakeDos::set_executable(Handle handle) {
    auto it = open_.find(handle);
    if (it != open_.end() && !it->second.nul) executable.insert(it->second.path);
}

void FakeDos::set_permissions(Handle handle, uint16_t bits) {
    auto it = open_.find(handle);
    if (it != open_.end() && !it->second.nul) permissions[it->second.path] = bits;
}

int FakeDos::close_file(Handle handle) {
    return open_.erase(handle) ? 0 : morva::DOS_INVALID_HANDLE;
}

long FakeDos::read_file(Handle handle, void* buffer, size_t count) {
    if (handle == morva::STDIN_HANDLE) {
        // Standard input is consumed from the front of stdin_bytes; once it is empty, reads return
        // 0.
        size_t n = std::min(count, stdin_bytes.size());
        std::memcpy(buffer, stdin_bytes.data(), n);
        stdin_bytes.erase(0, n);
        return static_cast<long>(n);
    }
    auto it = open_.find(handle);
    if (it == open_.end()) return -1;
    if (it->second.nul) return 0;
    const Bytes& data = files[it->second.path];
    size_t pos = it->second.position;
    // A position past the end, after a seek, reads 0 bytes.
    if (pos >= data.size()) return 0;
    size_t n = std::min(count, data.size() - pos);
    std::memcpy(buffer, data.data() + pos, n);
    it->second.position += n;
    return static_cast<long>(n);
}

long FakeDos::write_file(Handle handle, const void* buffer, size_t count) {
    const char* bytes = static_cast<const char*>(buffer);
    if (handle == morva::STDOUT_HANDLE) {
        console.append(bytes, count);
        return static_cast<long>(count);
    }
    if (handle == morva::PRINTER_HANDLE) {
        printer_offered += count;
        // With printer_accepts 3, a 10-byte write adds 10 to printer_offered, keeps 3 when
        // printer_keeps is set, and returns 3.
        size_t n = printer_accepts < 0 ? count : std::min(count, static_cast<size_t>(printer_accepts));
        if (printer_keeps) printer.append(bytes, n);
        return static_cast<long>(n);
    }
    auto it = open_.find(handle);
    if (it == open_.end() || !it->second.writable) return -1;
    if (it->second.nul) {
        nul_sink.append(bytes, count);
        return static_cast<long>(count);
    }
    size_t n = count;
    if (disk_space >= 0) {
        // With disk_space 5, an 8-byte write stores 5 bytes, leaves disk_space at 0 and returns 5;
        // every later write returns 0.
        n = std::min(count, static_cast<size_t>(disk_space));
        disk_space -= static_cast<long>(n);
    }
    Bytes& data = files[it->second.path];
    size_t pos = it->second.position;
    // A write past the end grows the file, and the gap is filled with zero bytes by resize.
    if (data.size() < pos + n) data.resize(pos + n);
    std::memcpy(data.data() + pos, bytes, n);
    it->second.position += n;
    return static_cast<long>(n);
}

int FakeDos::seek_file(Handle handle, int32_t offset, morva::SeekMethod method, uint32_t& position) {
    auto it = open_.find(handle);
    if (it == open_.end()) return morva::DOS_INVALID_HANDLE;
    int64_t base = 0;
    if (method == morva::SeekMethod::FROM_CURRENT) base = static_cast<int64_t>(it->second.position);
    if (method == morva::SeekMethod::FROM_END)
        base = it->second.nul ? 0 : static_cast<int64_t>(files[it->second.path].size());
    // Method 0 takes the offset as an unsigned 32-bit position, as DOS does.
    int64_t target = method == morva::SeekMethod::FROM_START ? static_cast<int64_t>(static_cast<uint32_t>(offset))
                                                             : base + offset;
    // A target before the start fails with 0x19 and leaves the position unchanged.
    if (target < 0) return 0x19;
    it->second.position = static_cast<size_t>(target);
    position = static_cast<uint32_t>(target);
    return 0;
}

int FakeDos::get_attributes(const char* path, uint16_t& attributes) {
    std::string p = path;
    if (directories.count(p)) {
        attributes = morva::ATTR_DIRECTORY;
        return 0;
    }
    if (files.count(p)) {
        // A file reports only the read-only attribute or none.
        attributes = read_only.count(p) ? morva::ATTR_READ_ONLY : 0;
        return 0;
    }
    return morva::DOS_FILE_NOT_FOUND;
}

int FakeDos::find_first(const char* path, morva::FoundEntry& entry) {
    if (!files.count(path)) return morva::DOS_FILE_NOT_FOUND;
    auto it = file_times.find(path);
    // A file with no recorded time reports date 0 and time 0.
    entry = it == file_times.end() ? morva::FoundEntry{0, 0} : it->second;
    return 0;
}

int FakeDos::set_file_time(Handle handle, uint16_t date, uint16_t time) {
    auto it = open_.find(handle);
    if (it == open_.end()) return morva::DOS_INVALID_HANDLE;
    if (!it->second.nul) file_times[it->second.path] = morva::FoundEntry{date, time};
    return 0;
}

void FakeDos::screen_size(uint16_t& rows, uint16_t& columns) {
    rows = columns = 0;
    if (screen_sizes.empty()) return;
    std::tie(rows, columns) = screen_sizes.front();
    // The last entry is never removed: with {(25,80),(50,132)} the first ask gets 25x80 and every
    // later ask gets 50x132.
    if (screen_sizes.size() > 1) screen_sizes.pop_front();
}

int FakeDos::read_key() {
    if (keys.empty()) return -1;
    int k = keys.front();
    keys.pop_front();
    return k;
}

int FakeDos::get_device_info(Handle handle, uint16_t& info) {
    // Only the printer handle has device info; any other handle, or printer_ioctl_fails, gives 1.
    if (handle != morva::PRINTER_HANDLE || printer_ioctl_fails) return 1;
    info = printer_info;
    return 0;
}

int FakeDos::set_device_info(Handle handle, uint16_t info) {
    if (handle != morva::PRINTER_HANDLE || printer_ioctl_fails) return 1;
    printer_info = info;
    // Each set is also logged in order, so a test can see every change that was made.
    printer_info_sets.push_back(info);
    return 0;
}

const char* FakeDos::get_env(const char* name) {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
}

bool FakeDos::find_running_program(char* path, size_t size) {
    // Fails when no program is recorded, or when the path and its NUL would not fit in 'size'.
    if (running_program.empty() || running_program.size() + 1 > size) return false;
    std::memcpy(path, running_program.c_str(), running_program.size() + 1);
    return true;
}

uint8_t FakeDos::peek(uint16_t segment, uint16_t offset) {
    // Real-mode address: the segment times 16 plus the offset, so 0x1234:0x0010 is 0x12350;
    // addresses past the placed bytes read 0.
    size_t linear = (static_cast<size_t>(segment) << 4) + offset;
    return linear < memory.size() ? memory[linear] : 0;
}

std::string FakeDos::file_text(const std::string& path) const {
    auto it = files.find(path);
    return it == files.end() ? std::string() : std::string(it->second.begin(), it->second.end());
}

bool FakeDos::is_open(const std::string& path) const {
    for (const auto& [handle, file] : open_)
        if (file.path == path) return true;
    return false;
}

void reset_run(FakeDos& fake) {
    use_fake(fake);
    morva::reset_run_state();
}

void use_password(const std::string& password) {
    static std::string key;  // the run keeps a pointer to it
    key.clear();
    // Only ASCII a to z are upper-cased; every other byte is passed through unchanged.
    for (char c : password) key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    morva::run.password = !password.empty();
    morva::run.key = password.empty() ? nullptr : key.c_str();
    // As the walk hands it over.
    morva::byte_source.key = morva::run.key;
}

void load_archive(FakeDos& fake, const Bytes& archive) {
    fake.files["ARCHIVE"] = archive;
    morva::Handle handle = -1;
    // The archive is opened through the fake, so the byte source reads it by handle like any other
    // file.
    fake.open_file("ARCHIVE", 0, handle);
    morva::byte_source.handle = handle;
    morva::empty_input(morva::byte_source);
}

}  // namespace testing_support

namespace testing_support {

namespace {

int run_after_reset(FakeDos& fake, const std::vector<std::string>& args) {
    // argv gets a null pointer at its end, as a C main expects.
    std::vector<std::string> storage = args;  // arguments are changed in place
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    return fake.run_guarded([&]() -> int {
        morva::exit_run(morva::stub_main(static_cast<int>(storage.size()), argv.data()));
    });
}

}  // namespace

int run_stub(FakeDos& fake, const std::vector<std::string>& args) {
    reset_run(fake);
    return run_after_reset(fake, args);
}

int run_stub_from(FakeDos& fake, const std::vector<std::string>& args, uint32_t archive_start) {
    reset_run(fake);
    // The start is set after reset_run, because the reset clears any start given earlier.
    morva::set_archive_start(archive_start);
    return run_after_reset(fake, args);
}

}  // namespace testing_support
