// A test double of the DOS layer: an in-memory disk, captured console and
// printer output, scripted keys, a chosen DOS version, short writes on
// demand and a made-up memory image for the self-location scans.
//
// The tests link fake_host.cpp in place of a host: its Dos services are
// those of the FakeDos last given to reset_run() (a test makes one afresh).
// terminate() jumps back to run_guarded(), so code that ends the process
// can be exercised inside a test.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"

namespace testing_support {

using Bytes = std::vector<uint8_t>;

class FakeDos {
public:
    int version = 3;
    char switch_char = '-';
    char path_separator = '/';

    std::map<std::string, Bytes> files;
    std::map<std::string, morva::FoundEntry> file_times;
    std::set<std::string> directories;
    std::set<std::string> read_only;

    std::string console;   // handle 1 and display output
    std::string printer;   // handle 4 and printer output
    std::string nul_sink;  // bytes written to the null device (count only matters)
    std::deque<int> keys;  // read_key() takes from here; -1 when empty
    std::string stdin_bytes;
    // The screen's (rows, columns), one entry per ask; the last one stays.
    // Empty: not known, as when output is no terminal.
    std::deque<std::pair<uint16_t, uint16_t>> screen_sizes;

    // Bytes that file writes may still take before they come up short;
    // negative means no limit.
    long disk_space = -1;
    // The printer accepts at most this many bytes per write; negative: all.
    long printer_accepts = -1;
    // Whether the printer keeps what it takes (a long run's output need
    // not stay in memory: printer_offered still counts it).
    bool printer_keeps = true;
    // The spooler fails with what was printed: finish_printing() says so.
    bool printing_fails = false;
    // No printer at all: printer_present() says so.
    bool no_printer = false;
    // The C1 controls standard output would act on.
    morva::C1Controls c1_controls = morva::C1Controls::NONE;
    // Each member's first output block, as given to begin_member_text, and
    // the answer it gets.
    std::vector<std::string> member_text_starts;
    bool member_text_utf8 = false;
    // Files made executable, by path.
    std::set<std::string> executable;
    // Permission bits given to files, by path; and where the paths' UTF-8
    // part begins, as the program last said.
    std::map<std::string, uint16_t> permissions;
    size_t utf8_from = morva::Dos::NO_UTF8_PART;
    // Bytes offered to the printer by writes, taken or not.
    size_t printer_offered = 0;

    uint16_t printer_info = 0x80;
    bool printer_ioctl_fails = false;
    std::vector<uint16_t> printer_info_sets;

    // Files that appear the moment the program makes a file of that name,
    // after it looked and found the name free (another program's).
    std::map<std::string, Bytes> appear_at_create;

    // The host's rule for member names it reserves; none when null.
    bool (*reserved_name)(const char* name) = nullptr;

    std::map<std::string, std::string> env;
    std::string running_program;  // empty: the OS has no record
    // The first megabyte, for peek(); zero past its end. Empty until a test
    // places bytes (MEMORY_SIZE then): a megabyte made for every fake is
    // most of what a fuzz target's run costs.
    static constexpr size_t MEMORY_SIZE = size_t{1} << 20;
    std::vector<uint8_t> memory;
    uint16_t system_segment = 0;

    int exit_code = -1;
    void (*break_handler)() = nullptr;

    // Runs 'body'; returns the code passed to terminate(), or 'normal'
    // with the body's own result when it returned.
    int run_guarded(const std::function<int()>& body);

    // The services, as morva::Dos has them.
    int get_version() { return version; }
    char get_switch_char() { return switch_char; }
    char get_path_separator() { return path_separator; }
    int open_file(const char* path, uint8_t mode, morva::Handle& handle);
    int create_file(const char* path, bool replace, morva::Handle& handle);
    int put_in_place(morva::Handle handle);
    void discard_file(morva::Handle handle);
    int close_file(morva::Handle handle);
    int make_directory(const char* path);
    void set_executable(morva::Handle handle);
    void set_permissions(morva::Handle handle, uint16_t bits);
    long read_file(morva::Handle handle, void* buffer, size_t count);
    long write_file(morva::Handle handle, const void* buffer, size_t count);
    int seek_file(morva::Handle handle, int32_t offset, morva::SeekMethod method,
                  uint32_t& position);
    int get_attributes(const char* path, uint16_t& attributes);
    int find_first(const char* path, morva::FoundEntry& entry);
    int set_file_time(morva::Handle handle, uint16_t date, uint16_t time);
    bool begin_member_text(const uint8_t* block, size_t count) {
        member_text_starts.emplace_back(reinterpret_cast<const char*>(block), count);
        return member_text_utf8;
    }
    void display_char(uint8_t c) { console.push_back(static_cast<char>(c)); }
    long display_text(const uint8_t* text, size_t count) { return write_file(morva::STDOUT_HANDLE, text, count); }
    long write_screen_text(morva::Handle handle, const void* buffer, size_t count) {
        return write_file(handle, buffer, count);
    }
    void screen_size(uint16_t& rows, uint16_t& columns);
    void printer_char(uint8_t c) { printer.push_back(static_cast<char>(c)); }
    bool printer_present() { return !no_printer; }
    bool finish_printing() { return !printing_fails; }
    morva::C1Controls console_c1_controls() { return c1_controls; }
    int read_key();
    int get_device_info(morva::Handle handle, uint16_t& info);
    int set_device_info(morva::Handle handle, uint16_t info);
    void install_break_handler(void (*on_break)()) { break_handler = on_break; }
    bool is_reserved_name(const char* name) { return reserved_name != nullptr && reserved_name(name); }
    const char* get_env(const char* name);
    bool find_running_program(char* path, size_t size);
    uint16_t lowest_system_segment() { return system_segment; }
    uint8_t peek(uint16_t segment, uint16_t offset);
    [[noreturn]] void terminate(int code);

    std::string file_text(const std::string& path) const;
    bool is_open(const std::string& path) const;

private:
    struct OpenFile {
        std::string path;
        size_t position = 0;
        bool nul = false;
        bool writable = false;
    };
    std::map<morva::Handle, OpenFile> open_;
    // The member's file create_file made, until it is put in place or
    // discarded; a replacing one is written under its path and this suffix.
    struct Pending {
        morva::Handle handle;
        std::string path;
        bool replacing;
    };
    static constexpr const char* TEMPORARY_SUFFIX = ".~new";
    std::optional<Pending> pending_;
    morva::Handle next_handle_ = 5;
    std::jmp_buf* exit_jump_ = nullptr;
};

// Makes 'fake' the services in force (reset_run does this too).
void use_fake(FakeDos& fake);

// Puts every piece of run state back to its start-of-run value and makes
// 'fake' the layer in force.
void reset_run(FakeDos& fake);

// Sets the run's password as the -G switch does and hands it to the byte
// source as the walk does; "" leaves it off.
void use_password(const std::string& password);

// Makes 'archive' the program's own file, open in the byte source, and
// positions the byte source at its start, ready for member decoding.
void load_archive(FakeDos& fake, const Bytes& archive);

}  // namespace testing_support

namespace testing_support {

// Runs the whole program in the fake with 'args' (args[0] is the program's
// own path, which must name a file in the fake holding the archive from
// offset 0, since archive_start() is 0 in an unstamped test build). Returns
// the exit code.
int run_stub(FakeDos& fake, const std::vector<std::string>& args);
// The same with the first header at 'archive_start', as morva-make -l and -t
// run the walk (the reset forgets any start given before).
int run_stub_from(FakeDos& fake, const std::vector<std::string>& args, uint32_t archive_start);

}  // namespace testing_support
