// The DOS services the stub is written against, as one small interface.
//
// Everything above this layer is portable code that speaks in DOS terms
// (handles, date and time words, "NUL", device information bits). A host
// implementation maps each service onto POSIX or onto Windows; tests
// substitute a double that simulates files, keys, the printer and memory
// images.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morva {

using Handle = int;

constexpr Handle STDIN_HANDLE = 0;
constexpr Handle STDOUT_HANDLE = 1;
constexpr Handle PRINTER_HANDLE = 4;

// DOS error codes the program distinguishes; any non-zero value is a failure.
constexpr int DOS_FILE_NOT_FOUND = 2;
constexpr int DOS_ACCESS_DENIED = 5;
constexpr int DOS_INVALID_HANDLE = 6;

constexpr uint16_t ATTR_READ_ONLY = 0x01;
constexpr uint16_t ATTR_DIRECTORY = 0x10;

// Bit 5 of a character device's information word: raw (binary) mode.
constexpr uint16_t DEVICE_RAW = 0x20;

enum class SeekMethod : uint8_t { FROM_START = 0, FROM_CURRENT = 1, FROM_END = 2 };

struct FoundEntry {
    uint16_t date;
    uint16_t time;
};

// A program built with one host (MORVA_ONE_HOST: the stub) calls its
// services directly, bound at link time, so they need no table of virtual
// functions and can be inlined (about 600 bytes smaller); builds that put a
// test double in the host's place keep them virtual.
#ifdef MORVA_ONE_HOST
#define DOS_SERVICE
#define DOS_HOST_SUPPLIED
#define DOS_OVERRIDE
#else
#define DOS_SERVICE virtual
#define DOS_HOST_SUPPLIED = 0
#define DOS_OVERRIDE override
#endif

class Dos {
public:
    // 30h: the major version; 2 selects the DOS 2 search strategies.
    DOS_SERVICE int get_version() DOS_HOST_SUPPLIED;
    // 37h: the switch character.
    DOS_SERVICE char get_switch_char() DOS_HOST_SUPPLIED;

    // 3Dh open, 3Ch create (truncates), 3Eh close, 41h delete. The name "NUL"
    // means the null device. Return 0 or a DOS error code.
    DOS_SERVICE int open_file(const char* path, uint8_t mode, Handle& handle) DOS_HOST_SUPPLIED;
    // create_file makes a new regular file: an entry of that name is
    // replaced (removed, never written through or opened), except a
    // directory or a read-only file, which fail as DOS's create does.
    DOS_SERVICE int create_file(const char* path, Handle& handle) DOS_HOST_SUPPLIED;
    DOS_SERVICE int close_file(Handle handle) DOS_HOST_SUPPLIED;
    DOS_SERVICE int delete_file(const char* path) DOS_HOST_SUPPLIED;

    // 39h: makes one directory; its parent must exist.
    DOS_SERVICE int make_directory(const char* path) DOS_HOST_SUPPLIED;

    // Makes an open output file runnable, as far as the host keeps such a
    // permission (the user's mask applies); a host without one does nothing.
    DOS_SERVICE void set_executable(Handle handle) DOS_HOST_SUPPLIED;

    // 3Fh / 40h: the count transferred, or -1 on an error.
    DOS_SERVICE long read_file(Handle handle, void* buffer, size_t count) DOS_HOST_SUPPLIED;
    DOS_SERVICE long write_file(Handle handle, const void* buffer, size_t count) DOS_HOST_SUPPLIED;

    // 42h: moves the file pointer; the new position is stored in 'position'
    // as the 32-bit value DOS would return. Returns 0 or an error code.
    DOS_SERVICE int seek_file(Handle handle, int32_t offset, SeekMethod method,
                              uint32_t& position) DOS_HOST_SUPPLIED;

    // 4300h get attributes, 4Eh find first (attributes 07h), 5701h set the
    // date and time of an open file.
    DOS_SERVICE int get_attributes(const char* path, uint16_t& attributes) DOS_HOST_SUPPLIED;
    DOS_SERVICE int find_first(const char* path, FoundEntry& entry) DOS_HOST_SUPPLIED;
    DOS_SERVICE int set_file_time(Handle handle, uint16_t date, uint16_t time) DOS_HOST_SUPPLIED;

    // 02h display output, 05h printer output. On a console that shows
    // Unicode, display output shows bytes 80h to FFh as their code page 437
    // glyphs, as a DOS screen did; anywhere else the byte goes unchanged.
    DOS_SERVICE void display_char(uint8_t c) DOS_HOST_SUPPLIED;
    DOS_SERVICE void printer_char(uint8_t c) DOS_HOST_SUPPLIED;
    // Whether any printer can take bytes (asked before the first printer
    // output; a printer that is not there drops them).
    DOS_SERVICE bool printer_present() DOS_HOST_SUPPLIED;
    // Whether standard output is a terminal that takes bytes 80h to 9Fh as
    // control codes (one that does not show them as characters).
    DOS_SERVICE bool console_takes_c1() DOS_HOST_SUPPLIED;

    // 40h write of the program's own screen text (the More prompt): as
    // write_file, except that where 'handle' is a console that shows
    // Unicode, bytes 80h to FFh and the left pointer 11h appear as their
    // code page 437 glyphs.
    DOS_SERVICE long write_screen_text(Handle handle, const void* buffer, size_t count) DOS_HOST_SUPPLIED;

    // The rows and columns of the screen where standard output is a
    // terminal that tells them; 0 for each that is not known.
    DOS_SERVICE void screen_size(uint16_t& rows, uint16_t& columns) DOS_HOST_SUPPLIED;

    // 0Ch with 08h: discard type-ahead, then read one key without echo.
    // -1 means no key can come (end of input).
    DOS_SERVICE int read_key() DOS_HOST_SUPPLIED;

    // 44h subfunctions 00h and 01h.
    DOS_SERVICE int get_device_info(Handle handle, uint16_t& info) DOS_HOST_SUPPLIED;
    DOS_SERVICE int set_device_info(Handle handle, uint16_t info) DOS_HOST_SUPPLIED;

    // 25h/35h for interrupt 23h: from here on Ctrl-C calls 'on_break', and
    // so does every other request that ends the process from outside
    // (termination signals, the console window closed).
    DOS_SERVICE void install_break_handler(void (*on_break)()) DOS_HOST_SUPPLIED;

    // Whether the host gives a member name a meaning of its own (a device,
    // a wildcard), so that no file may be made under it.
    DOS_SERVICE bool is_reserved_name(const char* name) DOS_HOST_SUPPLIED;

    // The environment variable of that exact name, or nullptr.
    DOS_SERVICE const char* get_env(const char* name) DOS_HOST_SUPPLIED;

    // DOS 3 memory search for the running program: fills 'path' (capacity
    // 'size') with the program's file and returns true, or returns false.
    DOS_SERVICE bool find_running_program(char* path, size_t size) DOS_HOST_SUPPLIED;

    // DOS 2 memory search support: the lower of the segments of the
    // interrupt 20h vector and of the list of lists, and byte reads by
    // segment and offset.
    DOS_SERVICE uint16_t lowest_system_segment() DOS_HOST_SUPPLIED;
    DOS_SERVICE uint8_t peek(uint16_t segment, uint16_t offset) DOS_HOST_SUPPLIED;

    // Ends the process with the code. Exit processing has already run.
    [[noreturn]] DOS_SERVICE void terminate(int code) DOS_HOST_SUPPLIED;

protected:
    ~Dos() = default;
};

// The services in force for this run.
extern Dos* dos;

}  // namespace morva
