// The DOS services mapped onto Windows.
//
// Windows kept most DOS conventions, so most services map one to one: "NUL"
// and "PRN" are its own devices, '/' is the switch character, attributes
// and error codes below 20h are DOS's. Paths and names are code page 437
// bytes above this layer and UTF-16 below it (platform/windows_map.h);
// paths too long for the classic limit go through the "\\?\" form. Output
// to a console is shown as the code page 437 glyphs through the console's
// Unicode output, whatever the console's code page (a member's text that is
// UTF-8 as that UTF-8); redirected output is the bytes unchanged. Ctrl-C
// (and a closed console window) removes an incomplete member file, restores
// the printer and the console mode and ends the process as Windows ends one
// on Ctrl-C.
//
// Like the rest of the stub this allocates nothing: paths, arguments and
// console text are converted in static buffers.
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "platform/dos.h"
#include "platform/shared_rules.h"
#include "platform/windows_map.h"

namespace morva {

Dos dos;

namespace {

// The longest path Windows takes (in the "\\?\" form), in UTF-16 units,
// and the length up to which the classic form is used (MAX_PATH less room
// for a suffix).
constexpr size_t WIDE_PATH_CAPACITY = 32768;
constexpr DWORD CLASSIC_PATH_LIMIT = MAX_PATH - 12;

// Files the program has open besides the standard handles: the own file,
// one member's output, the null device for -Q and -T.
constexpr Handle FIRST_FILE_HANDLE = PRINTER_HANDLE + 1;
constexpr int MAX_OPEN_FILES = 12;
constexpr int DOS_TOO_MANY_OPEN_FILES = 4;
constexpr int DOS_GENERAL_FAILURE = 0x1F;

constexpr DWORD STATUS_CONTROL_C_EXIT_CODE = 0xC000013A;
constexpr size_t CONSOLE_CHUNK = 2048;

bool is_device(const char* path, const char* device) {
    while (*device != '\0')
        if (*path++ != *device++) return false;
    return *path == '\0';
}

// Windows error codes below 20h are the DOS codes of the same failures.
int dos_error() {
    DWORD error = GetLastError();
    return error != 0 && error < 0x20 ? static_cast<int>(error) : DOS_GENERAL_FAILURE;
}

constexpr int MAX_ARGUMENTS = 16384;

// What the host keeps between calls, in zero-filled storage; Dos::start
// sets the fields that do not start at zero. Paths, arguments and console
// text are converted in these buffers.
struct WindowsHost {
    // Where the UTF-8 part of the paths begins (set_path_utf8_from).
    size_t utf8_from;
    HANDLE stdin_handle;
    HANDLE stdout_handle;
    bool stdout_console;
    // The member's text is UTF-8, shown as such on the console; the
    // sequence a block left unfinished: its bits so far, the bytes to come.
    bool member_utf8;
    uint32_t utf8_value;
    int utf8_pending;
    HANDLE printer;
    bool printer_tried;
    HANDLE files[MAX_OPEN_FILES];
    // The slots that hold the null device rather than a file on a disk.
    bool null_device[MAX_OPEN_FILES];
    DWORD key_saved_mode;
    volatile bool key_mode_changed;
    void (*break_handler)();

    wchar_t path[WIDE_PATH_CAPACITY];
    // The member's file create_file made, until it is put in place or
    // discarded (-1: none); whether it replaces an entry, and then the
    // name it is written under.
    Handle created_file;
    bool replacing;
    wchar_t final_path[WIDE_PATH_CAPACITY];
    wchar_t temporary_path[WIDE_PATH_CAPACITY + 8];
    wchar_t scratch[WIDE_PATH_CAPACITY];
    wchar_t console_text[CONSOLE_CHUNK];
    char env_value[WIDE_PATH_CAPACITY * ESCAPED_UNIT_BYTES];
    char arguments[WIDE_PATH_CAPACITY * ESCAPED_UNIT_BYTES];
    char* argument_vector[MAX_ARGUMENTS];
};

WindowsHost host;

// Runs on a thread of its own while the program waits or works.
BOOL WINAPI handle_break(DWORD event) {
    // A closed console window ends the process as Ctrl-C does, after the
    // same clean-up.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    if (host.break_handler != nullptr) host.break_handler();
    if (host.key_mode_changed) SetConsoleMode(host.stdin_handle, host.key_saved_mode);
    ExitProcess(STATUS_CONTROL_C_EXIT_CODE);
}

DWORD clamp(size_t count) { return count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count); }

FileTicks ticks(const FILETIME& t) { return static_cast<FileTicks>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }
FILETIME file_time(FileTicks value) { return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)}; }

bool to_local(const FILETIME& universal, FILETIME& local) {
    SYSTEMTIME universal_fields, local_fields;
    return FileTimeToSystemTime(&universal, &universal_fields) &&
           SystemTimeToTzSpecificLocalTime(nullptr, &universal_fields, &local_fields) &&
           SystemTimeToFileTime(&local_fields, &local);
}

HANDLE native(Handle handle) {
    switch (handle) {
    case STDIN_HANDLE:
        return host.stdin_handle;
    case STDOUT_HANDLE:
        return host.stdout_handle;
    case PRINTER_HANDLE:
        return host.printer;
    default:
        if (handle < FIRST_FILE_HANDLE || handle >= FIRST_FILE_HANDLE + MAX_OPEN_FILES) return INVALID_HANDLE_VALUE;
        return host.files[handle - FIRST_FILE_HANDLE];
    }
}

int free_slot() {
    for (int slot = 0; slot < MAX_OPEN_FILES; slot++)
        if (host.files[slot] == INVALID_HANDLE_VALUE) return slot;
    return -1;
}

// The path as Windows takes it, in host.path: the classic form while the
// full path is within the classic limit (with room for the temporary name
// of create_file), else the full path in the "\\?\" form (which takes no
// '/', "." or "..", so it is made from the full path). False when it
// cannot be converted.
bool wide_path(const char* path) {
    if (dos_to_wide(path, host.path, WIDE_PATH_CAPACITY, host.utf8_from) == SIZE_MAX) return false;
    DWORD n = GetFullPathNameW(host.path, WIDE_PATH_CAPACITY, host.scratch, nullptr);
    if (n < CLASSIC_PATH_LIMIT || n >= WIDE_PATH_CAPACITY) return true;
    return extended_path(host.scratch, host.path, WIDE_PATH_CAPACITY) != SIZE_MAX;
}

int open_handle(const char* path, DWORD access, DWORD disposition, Handle& handle) {
    int slot = free_slot();
    if (slot < 0) return DOS_TOO_MANY_OPEN_FILES;
    const wchar_t* wide = L"NUL";
    const bool null_device = is_device(path, "NUL");
    if (!null_device) {
        if (!wide_path(path)) return DOS_FILE_NOT_FOUND;
        wide = host.path;
    }
    HANDLE h = CreateFileW(wide, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // A new file where an entry is (a link to nowhere, made since).
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return DOS_FILE_EXISTS;
        return dos_error();
    }
    host.files[slot] = h;
    host.null_device[slot] = null_device;
    handle = FIRST_FILE_HANDLE + slot;
    return 0;
}

void open_printer() {
    host.printer_tried = true;
    host.printer = CreateFileW(L"PRN", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The bytes as the glyphs they are, through the console's Unicode output,
// so that the console's own code page does not matter.
long write_console(const void* buffer, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    for (size_t done = 0; done < count;) {
        size_t n = count - done < CONSOLE_CHUNK ? count - done : CONSOLE_CHUNK;
        for (size_t i = 0; i < n; i++) host.console_text[i] = console_glyph(p[done + i]);
        DWORD written = 0;
        if (!WriteConsoleW(host.stdout_handle, host.console_text, static_cast<DWORD>(n), &written, nullptr))
            return done == 0 ? -1 : static_cast<long>(done);
        done += n;
    }
    return static_cast<long>(count);
}

bool show_console_text(size_t n) {
    DWORD written = 0;
    return WriteConsoleW(host.stdout_handle, host.console_text, static_cast<DWORD>(n), &written, nullptr) != 0;
}

// UTF-8 text through the console's Unicode output. A sequence may be cut
// by the end of a block and finished by the next; what is not UTF-8 after
// all shows as the replacement character.
long write_console_utf8(const uint8_t* text, size_t count) {
    constexpr wchar_t REPLACEMENT = 0xFFFD;
    size_t n = 0;
    auto put = [&n](uint32_t code_point) {
        if (code_point >= 0x10000) {
            code_point -= 0x10000;
            host.console_text[n++] = static_cast<wchar_t>(0xD800 | code_point >> 10);
            code_point = 0xDC00 | (code_point & 0x3FF);
        } else if (code_point >= 0xD800 && code_point < 0xE000) {
            code_point = REPLACEMENT;
        }
        host.console_text[n++] = static_cast<wchar_t>(code_point);
    };
    for (size_t i = 0; i < count; i++) {
        uint8_t c = text[i];
        if (host.utf8_pending > 0 && (c & 0xC0) == 0x80) {
            host.utf8_value = host.utf8_value << 6 | (c & 0x3F);
            if (--host.utf8_pending == 0) put(host.utf8_value);
        } else {
            if (host.utf8_pending > 0) put(REPLACEMENT);
            host.utf8_pending = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            host.utf8_value = c & (0x3F >> host.utf8_pending);
            if (c < 0x80) {
                put(c);
            } else if (c < 0xC2 || c > 0xF4) {
                host.utf8_pending = 0;
                put(REPLACEMENT);
            }
        }
        if (n + 2 >= CONSOLE_CHUNK) {
            if (!show_console_text(n)) return -1;
            n = 0;
        }
    }
    if (n > 0 && !show_console_text(n)) return -1;
    return static_cast<long>(count);
}

}  // namespace

void Dos::start(int& argc, char**& argv) {
    host.printer = INVALID_HANDLE_VALUE;
    host.created_file = -1;
    host.utf8_from = NO_UTF8_PART;
    for (HANDLE& file : host.files) file = INVALID_HANDLE_VALUE;
    // A drive without a disk fails the call instead of raising a dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    host.stdin_handle = GetStdHandle(STD_INPUT_HANDLE);
    host.stdout_handle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    host.stdout_console = GetConsoleMode(host.stdout_handle, &mode) != 0;
    int n = split_command_line(GetCommandLineW(), host.arguments, sizeof host.arguments, host.argument_vector,
                               MAX_ARGUMENTS);
    if (n >= 0) {
        argc = n;
        argv = host.argument_vector;
    }
    // A bare program name is no path to the program's file (the current
    // directory may hold another of that name): the module's own file name
    // is used instead.
    static char no_path[] = "";
    if (argc > 0 && std::strpbrk(argv[0], "\\/:") == nullptr) argv[0] = no_path;
}

int Dos::get_version() { return 3; }
char Dos::get_switch_char() { return '/'; }
char Dos::path_separator() { return '\\'; }

int Dos::open_file(const char* path, uint8_t, Handle& handle) {
    return open_handle(path, GENERIC_READ, OPEN_EXISTING, handle);
}

// A new file is made exclusively: an entry that appeared since the name was
// looked at fails it, and the program asks again. A replacing file is made
// beside the entry under a name of its own and renamed over it when
// complete, so a failed member never costs the old file; the entry itself
// is never opened or deleted: Wine takes a Unix link for its target (a
// delete there would remove the target), and on Windows a rename replaces
// a link, not what it points to. A read-only file and a directory are not
// replaced: both fail as DOS's create does.
int Dos::create_file(const char* path, bool replace, Handle& handle) {
    if (!replace) {
        const int error = open_handle(path, GENERIC_WRITE, CREATE_NEW, handle);
        if (error != 0) return error;
    } else {
        const int slot = free_slot();
        if (slot < 0) return DOS_TOO_MANY_OPEN_FILES;
        if (!wide_path(path)) return DOS_FILE_NOT_FOUND;
        const DWORD existing = GetFileAttributesW(host.path);
        if (existing != INVALID_FILE_ATTRIBUTES && (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
            return DOS_ACCESS_DENIED;
        const size_t n = std::wcslen(host.path);
        std::wmemcpy(host.temporary_path, host.path, n);
        std::wmemcpy(host.temporary_path + n, L".~mv0", 6);
        HANDLE h = INVALID_HANDLE_VALUE;
        for (wchar_t digit = L'0'; digit <= L'9' && h == INVALID_HANDLE_VALUE; digit++) {
            host.temporary_path[n + 4] = digit;
            h = CreateFileW(host.temporary_path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        if (h == INVALID_HANDLE_VALUE) return DOS_ACCESS_DENIED;
        host.files[slot] = h;
        handle = FIRST_FILE_HANDLE + slot;
    }
    std::wmemcpy(host.final_path, host.path, std::wcslen(host.path) + 1);
    host.replacing = replace;
    host.created_file = handle;
    return 0;
}

int Dos::put_in_place(Handle handle) {
    const bool pending = handle == host.created_file;
    host.created_file = -1;
    close_file(handle);
    if (!pending || !host.replacing) return 0;
    if (MoveFileExW(host.temporary_path, host.final_path, MOVEFILE_REPLACE_EXISTING)) return 0;
    const int error = dos_error();
    DeleteFileW(host.temporary_path);
    return error;
}

void Dos::discard_file(Handle handle) {
    if (handle != host.created_file) return;  // in place already, or never made
    host.created_file = -1;
    close_file(handle);
    DeleteFileW(host.replacing ? host.temporary_path : host.final_path);
}

int Dos::make_directory(const char* path) {
    if (!wide_path(path)) return DOS_FILE_NOT_FOUND;
    return CreateDirectoryW(host.path, nullptr) ? 0 : dos_error();
}

// Windows runs a file by its name, not by a permission.
void Dos::set_executable(Handle) {}
void Dos::set_permissions(Handle, uint16_t) {}
void Dos::set_path_utf8_from(size_t offset) { host.utf8_from = offset; }

int Dos::close_file(Handle handle) {
    if (handle < FIRST_FILE_HANDLE) return 0;  // standard handles stay open
    HANDLE h = native(handle);
    if (h == INVALID_HANDLE_VALUE) return DOS_INVALID_HANDLE;
    host.files[handle - FIRST_FILE_HANDLE] = INVALID_HANDLE_VALUE;
    host.null_device[handle - FIRST_FILE_HANDLE] = false;
    return CloseHandle(h) ? 0 : dos_error();
}

long Dos::read_file(Handle handle, void* buffer, size_t count) {
    HANDLE h = native(handle);
    DWORD n = 0;
    if (ReadFile(h, buffer, clamp(count), &n, nullptr)) return static_cast<long>(n);
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;  // a pipe's writer closed it: the end
}

long Dos::write_file(Handle handle, const void* buffer, size_t count) {
    if (handle == STDOUT_HANDLE && host.stdout_console) {
        const uint8_t* text = static_cast<const uint8_t*>(buffer);
        return message_is_utf8(text, count) ? write_console_utf8(text, count) : write_console(buffer, count);
    }
    if (handle == PRINTER_HANDLE) {
        if (!host.printer_tried) open_printer();
        if (host.printer == INVALID_HANDLE_VALUE) return 0;  // no printer: the bytes are dropped
    }
    HANDLE h = native(handle);
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        DWORD n = 0;
        if (!WriteFile(h, p + done, clamp(count - done), &n, nullptr) || n == 0) break;
        done += n;
    }
    return done == 0 && count != 0 ? -1 : static_cast<long>(done);
}

int Dos::seek_file(Handle handle, int32_t offset, SeekMethod method, uint32_t& position) {
    LARGE_INTEGER distance, result;
    DWORD how = FILE_BEGIN;
    distance.QuadPart = offset;
    if (method == SeekMethod::FROM_START) distance.QuadPart = static_cast<uint32_t>(offset);
    if (method == SeekMethod::FROM_CURRENT) how = FILE_CURRENT;
    if (method == SeekMethod::FROM_END) how = FILE_END;
    if (!SetFilePointerEx(native(handle), distance, &result, how)) return dos_error();
    position = static_cast<uint32_t>(result.QuadPart);
    return 0;
}

int Dos::get_attributes(const char* path, uint16_t& attributes) {
    if (!wide_path(path)) return DOS_FILE_NOT_FOUND;
    DWORD found = GetFileAttributesW(host.path);
    if (found == INVALID_FILE_ATTRIBUTES) return dos_error();
    attributes = 0;
    if (found & FILE_ATTRIBUTE_DIRECTORY) attributes |= ATTR_DIRECTORY;
    if (found & FILE_ATTRIBUTE_READONLY) attributes |= ATTR_READ_ONLY;
    return 0;
}

// The entry's own date (Windows gives a link's, not its target's), asked
// of the entry by its name: one call, where a directory search would open,
// read and close the folder for every member. A name with the characters a
// search takes as wildcards never matches another entry.
int Dos::find_first(const char* path, FoundEntry& entry) {
    for (const char* p = path; *p != '\0'; p++)
        if (*p == '*' || *p == '?' || *p == '<' || *p == '>' || *p == '"') return DOS_FILE_NOT_FOUND;
    if (!wide_path(path)) return DOS_FILE_NOT_FOUND;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(host.path, GetFileExInfoStandard, &data)) return dos_error();
    // A link to a folder (or a junction) is an entry of its own, as on
    // POSIX: nothing is made through it.
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY)
        return DOS_FILE_NOT_FOUND;
    FILETIME local;
    if (!to_local(data.ftLastWriteTime, local)) return DOS_GENERAL_FAILURE;
    file_ticks_to_dos(ticks(local), entry.date, entry.time);
    return 0;
}

// The DOS words are local time on the member's date: the offset in force
// then, summer or winter, not today's.
int Dos::set_file_time(Handle handle, uint16_t date, uint16_t time) {
    HANDLE h = native(handle);
    // The null device keeps its times. A file's slot says which it holds;
    // a standard handle is asked (a call the files made here need not make).
    bool file_slot = handle >= FIRST_FILE_HANDLE && h != INVALID_HANDLE_VALUE;
    if (file_slot ? host.null_device[handle - FIRST_FILE_HANDLE] : GetFileType(h) != FILE_TYPE_DISK) return 0;
    FILETIME local = file_time(dos_to_file_ticks(date, time)), universal;
    SYSTEMTIME local_fields, universal_fields;
    if (!FileTimeToSystemTime(&local, &local_fields) ||
        !TzSpecificLocalTimeToSystemTime(nullptr, &local_fields, &universal_fields) ||
        !SystemTimeToFileTime(&universal_fields, &universal))
        return DOS_GENERAL_FAILURE;
    return SetFileTime(h, nullptr, &universal, &universal) ? 0 : dos_error();
}

bool Dos::begin_member_text(const uint8_t* block, size_t count) {
    host.member_utf8 = host.stdout_console && is_utf8_text(block, count);
    host.utf8_pending = 0;
    return host.member_utf8;
}

void Dos::display_char(uint8_t c) { display_text(&c, 1); }

long Dos::display_text(const uint8_t* text, size_t count) {
    if (host.member_utf8) return write_console_utf8(text, count);
    return write_file(STDOUT_HANDLE, text, count);
}
void Dos::printer_char(uint8_t c) { write_file(PRINTER_HANDLE, &c, 1); }

bool Dos::printer_present() {
    if (!host.printer_tried) open_printer();
    return host.printer != INVALID_HANDLE_VALUE;
}

bool Dos::finish_printing() { return true; }

// The console shows every byte as its code page 437 glyph.
C1Controls Dos::console_c1_controls() { return C1Controls::NONE; }

// The console already shows every byte as its glyph, the prompt's left
// pointer included.
long Dos::write_screen_text(Handle handle, const void* buffer, size_t count) {
    return write_file(handle, buffer, count);
}

// The console window's visible rows and columns.
void Dos::screen_size(uint16_t& rows, uint16_t& columns) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    rows = columns = 0;
    if (!host.stdout_console || !GetConsoleScreenBufferInfo(host.stdout_handle, &info)) return;
    rows = static_cast<uint16_t>(info.srWindow.Bottom - info.srWindow.Top + 1);
    columns = static_cast<uint16_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

// On a console: type-ahead discarded, one key without echo or line editing
// (Enter arrives as CR), Ctrl-C still handled, the mode restored.
int Dos::read_key() {
    if (GetConsoleMode(host.stdin_handle, &host.key_saved_mode)) {
        FlushConsoleInputBuffer(host.stdin_handle);
        host.key_mode_changed = true;
        SetConsoleMode(host.stdin_handle,
                       (host.key_saved_mode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) | ENABLE_PROCESSED_INPUT);
        wchar_t typed = 0;
        DWORD n = 0;
        BOOL read = ReadConsoleW(host.stdin_handle, &typed, 1, &n, nullptr);
        SetConsoleMode(host.stdin_handle, host.key_saved_mode);
        host.key_mode_changed = false;
        return read && n == 1 ? key_to_dos(typed) : -1;
    }
    uint8_t c = 0;
    return read_file(STDIN_HANDLE, &c, 1) == 1 ? c : -1;
}

// The printer is a device Windows opens by name; it has no DOS device
// information to read or set.
int Dos::get_device_info(Handle, uint16_t&) { return 1; }
int Dos::set_device_info(Handle, uint16_t) { return 1; }

void Dos::install_break_handler(void (*on_break)()) {
    host.break_handler = on_break;
    SetConsoleCtrlHandler(&handle_break, TRUE);
}

bool Dos::is_reserved_name(const char* name) { return is_dos_reserved_name(name); }

const char* Dos::get_env(const char* name) {
    if (dos_to_wide(name, host.path, WIDE_PATH_CAPACITY) == SIZE_MAX) return nullptr;
    DWORD n = GetEnvironmentVariableW(host.path, host.scratch, WIDE_PATH_CAPACITY);
    if (n == 0 || n >= WIDE_PATH_CAPACITY) return nullptr;
    return wide_to_dos(host.scratch, n, host.env_value, sizeof host.env_value) == SIZE_MAX ? nullptr
                                                                                            : host.env_value;
}

bool Dos::find_running_program(char* path, size_t size) {
    DWORD n = GetModuleFileNameW(nullptr, host.scratch, WIDE_PATH_CAPACITY);
    if (n == 0 || n >= WIDE_PATH_CAPACITY) return false;
    return wide_to_dos(host.scratch, n, path, size) != SIZE_MAX;
}

uint16_t Dos::lowest_system_segment() { return 0; }
uint8_t Dos::peek(uint16_t, uint16_t) { return 0; }

void Dos::terminate(int code) {
    if (host.printer != INVALID_HANDLE_VALUE) CloseHandle(host.printer);
    ExitProcess(static_cast<UINT>(code));
}

}  // namespace morva
