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

class Dos {
public:
    // 30h: the major version; 2 selects the DOS 2 search strategies.
    virtual int get_version() = 0;
    // 37h: the switch character.
    virtual char get_switch_char() = 0;

    // 3Dh open, 3Ch create (truncates), 3Eh close, 41h delete. The name "NUL"
    // means the null device. Return 0 or a DOS error code.
    virtual int open_file(const char* path, uint8_t mode, Handle& handle) = 0;
    // create_file makes a new regular file: an entry of that name is
    // replaced (removed, never written through or opened), except a
    // directory or a read-only file, which fail as DOS's create does.
    virtual int create_file(const char* path, Handle& handle) = 0;
    virtual int close_file(Handle handle) = 0;
    virtual int delete_file(const char* path) = 0;

    // 39h: makes one directory; its parent must exist.
    virtual int make_directory(const char* path) = 0;

    // Makes an open output file runnable, as far as the host keeps such a
    // permission (the user's mask applies); a host without one does nothing.
    virtual void set_executable(Handle handle) = 0;

    // 3Fh / 40h: the count transferred, or -1 on an error.
    virtual long read_file(Handle handle, void* buffer, size_t count) = 0;
    virtual long write_file(Handle handle, const void* buffer, size_t count) = 0;

    // 42h: moves the file pointer; the new position is stored in 'position'
    // as the 32-bit value DOS would return. Returns 0 or an error code.
    virtual int seek_file(Handle handle, int32_t offset, SeekMethod method,
                          uint32_t& position) = 0;

    // 4300h get attributes, 4Eh find first (attributes 07h), 5701h set the
    // date and time of an open file.
    virtual int get_attributes(const char* path, uint16_t& attributes) = 0;
    virtual int find_first(const char* path, FoundEntry& entry) = 0;
    virtual int set_file_time(Handle handle, uint16_t date, uint16_t time) = 0;

    // 02h display output, 05h printer output. On a console that shows
    // Unicode, display output shows bytes 80h to FFh as their code page 437
    // glyphs, as a DOS screen did; anywhere else the byte goes unchanged.
    virtual void display_char(uint8_t c) = 0;
    virtual void printer_char(uint8_t c) = 0;
    // Whether any printer can take bytes (asked before the first printer
    // output; a printer that is not there drops them).
    virtual bool printer_present() = 0;
    // Whether standard output is a terminal that takes bytes 80h to 9Fh as
    // control codes (one that does not show them as characters).
    virtual bool console_takes_c1() = 0;

    // 40h write of the program's own screen text (the More prompt): as
    // write_file, except that where 'handle' is a console that shows
    // Unicode, bytes 80h to FFh and the left pointer 11h appear as their
    // code page 437 glyphs.
    virtual long write_screen_text(Handle handle, const void* buffer, size_t count) = 0;

    // The rows and columns of the screen where standard output is a
    // terminal that tells them; 0 for each that is not known.
    virtual void screen_size(uint16_t& rows, uint16_t& columns) = 0;

    // 0Ch with 08h: discard type-ahead, then read one key without echo.
    // -1 means no key can come (end of input).
    virtual int read_key() = 0;

    // 44h subfunctions 00h and 01h.
    virtual int get_device_info(Handle handle, uint16_t& info) = 0;
    virtual int set_device_info(Handle handle, uint16_t info) = 0;

    // 25h/35h for interrupt 23h: from here on Ctrl-C calls 'on_break', and
    // so does every other request that ends the process from outside
    // (termination signals, the console window closed).
    virtual void install_break_handler(void (*on_break)()) = 0;

    // Whether the host gives a member name a meaning of its own (a device,
    // a wildcard), so that no file may be made under it.
    virtual bool is_reserved_name(const char* name) = 0;

    // The environment variable of that exact name, or nullptr.
    virtual const char* get_env(const char* name) = 0;

    // DOS 3 memory search for the running program: fills 'path' (capacity
    // 'size') with the program's file and returns true, or returns false.
    virtual bool find_running_program(char* path, size_t size) = 0;

    // DOS 2 memory search support: the lower of the segments of the
    // interrupt 20h vector and of the list of lists, and byte reads by
    // segment and offset.
    virtual uint16_t lowest_system_segment() = 0;
    virtual uint8_t peek(uint16_t segment, uint16_t offset) = 0;

    // Ends the process with the code. Exit processing has already run.
    [[noreturn]] virtual void terminate(int code) = 0;

protected:
    ~Dos() = default;
};

// The services in force for this run.
extern Dos* dos;

}  // namespace morva
