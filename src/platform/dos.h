// The DOS services the stub is written against, as one small interface.
//
// Everything above this layer is portable code that speaks in DOS terms
// (handles, date and time words, "NUL", device information bits). Each host
// file (host_posix.cpp, host_windows.cpp) defines every member of Dos and
// the one object 'dos'; a program links exactly one of them, so the calls
// are plain calls bound at link time. The tests link a double instead
// (tests/support/fake_host.cpp) that simulates files, keys, the printer and
// memory images.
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
constexpr int DOS_FILE_EXISTS = 80;

constexpr uint16_t ATTR_READ_ONLY = 0x01;
constexpr uint16_t ATTR_DIRECTORY = 0x10;

// Bit 5 of a character device's information word: raw (binary) mode.
constexpr uint16_t DEVICE_RAW = 0x20;

enum class SeekMethod : uint8_t { FROM_START = 0, FROM_CURRENT = 1, FROM_END = 2 };

// The bytes of names and the comment that standard output would take as
// control codes besides ASCII's: none, the bytes 80h to 9Fh (a terminal
// outside UTF-8), or those code points encoded in UTF-8, C2h 80h to C2h 9Fh
// (a UTF-8 terminal).
enum class C1Controls : uint8_t { NONE, BYTES, UTF8 };

struct FoundEntry {
    uint16_t date;
    uint16_t time;
};

class Dos {
public:
    // Prepares the host (standard handles, the printer handle) and gives
    // the arguments as DOS bytes: a host that keeps them in another form
    // (Windows: UTF-16) replaces them with its own conversion. Called once,
    // before any other service.
    void start(int& argc, char**& argv);

    // 30h: the major version; 2 selects the DOS 2 search strategies.
    int get_version();
    // 37h: the switch character.
    char get_switch_char();
    // The character between a path's folders as the host's users write it
    // ('/' wherever the messages show paths the DOS program's way). The
    // program's own path and the output directory are kept and shown with
    // it; member names are not touched.
    char path_separator();

    // 3Dh open, 3Eh close. The name "NUL" opens the null device. Return 0
    // or a DOS error code.
    int open_file(const char* path, uint8_t mode, Handle& handle);
    int close_file(Handle handle);

    // A member's file, in three steps, so that consent binds to the create
    // and a replaced file is never lost. create_file (5Bh, or 3Ch with
    // 'replace') makes a new regular file for 'path': without 'replace' an
    // existing entry of that name (whenever it appeared) fails it with
    // DOS_FILE_EXISTS; with 'replace' the data go to a file of their own
    // beside it, and a directory or a read-only file fails it with
    // DOS_ACCESS_DENIED, as DOS's create does. Nothing is written through
    // a link. put_in_place, once the member is complete, gives the file its
    // name (over the entry it replaces, whose permission bits it keeps) and
    // closes it; when that fails the file is removed. discard_file closes
    // and removes a file not yet put in place, leaving any entry it was to
    // replace as it was; it is safe in a break handler. A host that
    // cannot replace atomically (DOS) truncates at the create, as DOS does.
    int create_file(const char* path, bool replace, Handle& handle);
    int put_in_place(Handle handle);
    void discard_file(Handle handle);

    // 39h: makes one directory; its parent must exist.
    int make_directory(const char* path);

    // Makes an open output file runnable, as far as the host keeps such a
    // permission (the user's mask applies); a host without one does nothing.
    void set_executable(Handle handle);
    // Gives an open output file exactly the permission bits 'bits' (read,
    // write and execute only) less the user's mask, also when it replaces
    // another file; a host without such permissions does nothing.
    void set_permissions(Handle handle, uint16_t bits);

    // The file services take the bytes of every path from 'offset' on as
    // UTF-8 (a member's path from the archive's path map) and those before
    // it (the output folder) as the host's own; NO_UTF8_PART ends it. A
    // host whose paths are bytes ignores it.
    void set_path_utf8_from(size_t offset);
    static constexpr size_t NO_UTF8_PART = ~size_t{0};

    // 3Fh / 40h: the count transferred, or -1 on an error.
    long read_file(Handle handle, void* buffer, size_t count);
    long write_file(Handle handle, const void* buffer, size_t count);

    // 42h: moves the file pointer; the new position is stored in 'position'
    // as the 32-bit value DOS would return. Returns 0 or an error code.
    int seek_file(Handle handle, int32_t offset, SeekMethod method,
                              uint32_t& position);

    // 4300h get attributes, 4Eh find first (attributes 07h), 5701h set the
    // date and time of an open file.
    int get_attributes(const char* path, uint16_t& attributes);
    int find_first(const char* path, FoundEntry& entry);
    int set_file_time(Handle handle, uint16_t date, uint16_t time);

    // How a member's text is shown by display_char and display_text, from
    // its first output block and until the next member's: on a console that
    // shows Unicode, as it is when the block is valid UTF-8 (a sequence cut
    // at the block's end counts as valid), else as the code page 437 glyphs
    // a DOS screen showed; anywhere else the bytes unchanged. True when the
    // text is shown as UTF-8 (its continuation bytes take no column).
    bool begin_member_text(const uint8_t* block, size_t count);
    // 02h display output of one byte of a member's text (-CM), and a 40h
    // write of a block of it to standard output (-C), which returns what
    // write_file does.
    void display_char(uint8_t c);
    long display_text(const uint8_t* text, size_t count);
    // 05h printer output.
    void printer_char(uint8_t c);
    // Whether a printer takes bytes now (asked before each block of printer
    // output; a printer that is not there, or a spooler that has failed,
    // drops them).
    bool printer_present();
    // Ends the run's printing: true when what was printed reached a
    // printer, false when a spooler failed with it.
    bool finish_printing();
    // Which C1 controls standard output would act on.
    C1Controls console_c1_controls();

    // 40h write of the program's own screen text (the More prompt): as
    // write_file, except that where 'handle' is a console that shows
    // Unicode, bytes 80h to FFh and the left pointer 11h appear as their
    // code page 437 glyphs.
    long write_screen_text(Handle handle, const void* buffer, size_t count);

    // The rows and columns of the screen where standard output is a
    // terminal that tells them; 0 for each that is not known.
    void screen_size(uint16_t& rows, uint16_t& columns);

    // 0Ch with 08h: discard type-ahead, then read one key without echo.
    // -1 means no key can come (end of input).
    int read_key();

    // 44h subfunctions 00h and 01h.
    int get_device_info(Handle handle, uint16_t& info);
    int set_device_info(Handle handle, uint16_t info);

    // 25h/35h for interrupt 23h: from here on Ctrl-C calls 'on_break', and
    // so does every other request that ends the process from outside
    // (termination signals, the console window closed).
    void install_break_handler(void (*on_break)());

    // Whether the host gives a member name a meaning of its own (a device,
    // a wildcard), so that no file may be made under it.
    bool is_reserved_name(const char* name);

    // The environment variable of that exact name, or nullptr.
    const char* get_env(const char* name);

    // DOS 3 memory search for the running program: fills 'path' (capacity
    // 'size') with the program's file and returns true, or returns false.
    bool find_running_program(char* path, size_t size);

    // DOS 2 memory search support: the lower of the segments of the
    // interrupt 20h vector and of the list of lists, and byte reads by
    // segment and offset.
    uint16_t lowest_system_segment();
    uint8_t peek(uint16_t segment, uint16_t offset);

    // Ends the process with the code. Exit processing has already run.
    [[noreturn]] void terminate(int code);
};

// The services of the host the program is linked with.
extern Dos dos;

}  // namespace morva
