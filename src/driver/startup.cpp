// Start-up: printer mode and break handler, the quiet switch, the banner,
// the program's own file, the command line, the walk and the exit code.
//
// Only one argument is ever parsed as a switch; every later argument is an
// output directory (it holds ':' or '/', or names a directory) or a file
// name pattern. Settings are fixed here and only read by the rest of the run.
#include "driver/startup.h"

#include <cstring>

#include "archive/byte_source.h"
#include "base/ascii.h"
#include "base/messages.h"
#include "base/run_state.h"
#include "driver/output_target.h"
#include "driver/self_locate.h"
#include "driver/walk.h"
#include "platform/dos.h"
#include "texts/stored_text.h"

namespace morva {

namespace {

[[noreturn]] void usage_exit(StoredText& first) {
    print_stored_text(first);
    print_stored_text(CLOSING_TEXT);
    exit_run(1);
}

void set_printer_mode(bool raw) {
    uint16_t mode = run.saved_printer_mode;
    mode = raw ? (mode | DEVICE_RAW) : (mode & ~DEVICE_RAW);
    dos.set_device_info(PRINTER_HANDLE, mode & 0xFF);
}

// The key stream is the upper-cased password repeated; the byte source
// reads it from the argument itself.
void set_password(char* password) {
    run.password = true;
    run.key = upcase_ascii(password);
}

// "-H" and "--HELP" (upper-cased): what people type for help elsewhere.
bool asks_for_help(const char* argument) {
    const char* rest = argument + 1;
    if (rest[0] == 'H' && rest[1] == '\0') return true;
    const char* const long_form = "-HELP";
    for (int i = 0;; i++) {
        if (rest[i] != long_form[i]) return false;
        if (rest[i] == '\0') return true;
    }
}

// One line after "No file(s) found." that names the likeliest slip: a
// second switch, which became a pattern, or an output folder named without
// '/' that does not exist yet, which became a name to look for.
void print_no_match_hint() {
    for (int i = 0; i < run.pattern_count; i++) {
        const char first = run.patterns[i][0];
        if (first == '-' || first == run.switch_char) {
            print_line("Hint: only the first argument is a switch; combine them, as in -RGsecret.");
            return;
        }
    }
    for (int i = 0; i < run.pattern_count; i++) {
        if (!holds_char(run.patterns[i], '*') && !holds_char(run.patterns[i], '?')) {
            print_line("Hint: to extract into a folder, write it with a trailing /, as in out/.");
            return;
        }
    }
}

}  // namespace

void parse_switch(char* argument) {
    upcase_ascii(argument);
    if (asks_for_help(argument)) usage_exit(HELP_TEXT);
    char letter = argument[1];
    int password_at = 2;
    switch (letter) {
    case 'L':
        usage_exit(HELP_TEXT);
    case 'E':
    case 'X':
        run.run_mode = RunMode::EXTRACT;
        break;
    case 'T':
        run.test = true;
        break;
    case 'N':
        run.newer_only = true;
        break;
    case 'R':
        run.replace = true;
        break;
    case 'C':
        run.run_mode = RunMode::CONSOLE;
        run.replace = true;
        if (argument[2] == 'M') {
            run.paging = true;
            password_at = 3;
        }
        break;
    case 'P':
        run.run_mode = RunMode::PRINTER;
        run.replace = true;
        if (argument[2] == 'A') {
            set_printer_mode(false);
            password_at = 3;
        } else if (argument[2] == 'B') {
            run.raw_printer = true;
            set_printer_mode(true);
            password_at = 3;
        }
        break;
    case 'V':
        run.run_mode = RunMode::VIEW;
        run.replace = true;
        break;
    case 'G':
        password_at = 1;
        break;
    default:
        usage_exit(USAGE_TEXT);
    }
    if (argument[password_at] == 'G') {
        if (argument[password_at + 1] == '\0') usage_exit(USAGE_TEXT);
        set_password(argument + password_at + 1);
    }
}

namespace {

// An output directory holds ':' or '/', or names a directory.
bool is_output_dir(char* argument) {
    bool directory = holds_char(argument, ':') || holds_char(argument, '/');
    if (!directory) {
        uint16_t attributes = 0;
        directory = dos.get_attributes(argument, attributes) == 0 && (attributes & ATTR_DIRECTORY);
    }
    if (!directory) return false;
    size_t n = std::strlen(argument);
    // A directory that does not fit is refused rather than cut, which would
    // send the files somewhere else.
    if (n + 2 > sizeof run.output_dir) fatal_exit("Path too long: ", argument, 1);
    std::memcpy(run.output_dir, argument, n + 1);
    if (n == 0 || (argument[n - 1] != ':' && argument[n - 1] != '/')) {
        run.output_dir[n] = '/';
        run.output_dir[n + 1] = '\0';
    }
    set_separators(run.output_dir, dos.path_separator());
    return true;
}

}  // namespace

void classify_arguments(char** arguments, int count) {
    // The patterns take the argument vector's own slots, as many as there
    // are: each is stored at or before the slot it was read from.
    run.patterns = arguments;
    for (int i = 0; i < count; i++) {
        char* argument = arguments[i];
        backslash_to_slash(argument);
        if (!is_output_dir(argument)) run.patterns[run.pattern_count++] = upcase_ascii(argument);
    }
}

void on_break() {
    abandon_output();
    restore_printer_mode();
}

int stub_main(int argc, char** argv) {
    uint16_t info = 0;
    dos.get_device_info(PRINTER_HANDLE, info);
    run.saved_printer_mode = static_cast<uint8_t>(info & 0xFF);
    dos.install_break_handler(on_break);
    run.dos_major = dos.get_version();

    int next = 1;
    if (next < argc && argv[next][0] == '-' && argv[next][1] == 'Q') {
        Handle nul = -1;
        if (dos.open_file("NUL", 0, nul) == 0) message_handle = nul;
        next++;
    }

    print_stored_text(BANNER_TEXT);

    bool opened = false;
    if (run.dos_major >= 3 && argc > 0) {
        size_t n = std::strlen(argv[0]);
        if (n < sizeof run.own_path) {
            std::memcpy(run.own_path, argv[0], n + 1);
            opened = open_own_path() == 0;
        }
    }
    if (!opened) find_own_file();
    // Shown as the host's users write paths: '/' for every '\\' on DOS and
    // POSIX, the other way round on Windows.
    set_separators(run.own_path, dos.path_separator());

    run.switch_char = dos.get_switch_char();
    if (next < argc && (argv[next][0] == '-' || argv[next][0] == run.switch_char)) parse_switch(argv[next++]);

    run.output_dir[0] = '\0';
    classify_arguments(argv + next, argc - next);

    uint32_t length = 0;
    dos.seek_file(byte_source.handle, 0, SeekMethod::FROM_END, length);
    walk_archive(run.own_path, length);
    end_printing();

    if (!run.member_found) {
        print_newline();
        report_error("No file(s) found.", "");
        print_no_match_hint();
        exit_run(1);
    }
    return run.exit_status;
}

}  // namespace morva
