// Member processing: output path, refused methods, existing files, the
// progress line, the output target, decoding, and the finish (date and
// time, form feed, or the console's end-of-file pause).
#include "driver/member.h"

#include <cstring>

#include "archive/byte_source.h"
#include "archive/member_header.h"
#include "base/methods.h"
#include "base/ascii.h"
#include "base/messages.h"
#include "base/run_state.h"
#include "decode/dispatch.h"
#include "decode/output_stage.h"
#include "driver/listing.h"
#include "driver/output_target.h"
#include "driver/path_map.h"
#include "platform/dos.h"

namespace morva {

namespace {

void set_output_path(const char* prefix, const char* name) {
    char* out = output_target.output_path;
    size_t p = std::strlen(prefix);
    size_t n = std::strlen(name);
    // output_dir is bounded by is_output_dir and a name has at most 12 characters.
    std::memcpy(out, prefix, p);
    std::memcpy(out + p, name, n + 1);
}

// Flushes type-ahead and reads keys until one is acceptable. End of input
// yields 'fallback', so a closed input never spins.
int read_choice(const char* accepted, int fallback) {
    flush_messages();
    for (;;) {
        int key = dos.read_key();
        if (key < 0) return fallback;
        if (holds_char(accepted, static_cast<char>(key))) return key;
    }
}

// Whether 's' holds one of the characters of 'set' (strpbrk, without a
// library import of its own for two calls).
bool has_any_of(const char* s, const char* set) {
    for (; *s != '\0'; s++)
        if (holds_char(set, *s)) return true;
    return false;
}

bool is_extract() { return run.run_mode == RunMode::EXTRACT; }

// True when a member name may be written as a file: no path separators or
// drive colon, not "." or "..", not empty.
bool is_safe_member_name(const char* name) {
    bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
    if (name[0] == '\0' || dots) return false;
    return !has_any_of(name, "/\\:") && !dos.is_reserved_name(name);
}

// Settles an existing output file; false when the member is to be passed
// over. Sets whether the member may replace what is there.
bool may_write_output() {
    const char* path = output_target.output_path;
    output_target.replace = false;
    FoundEntry entry{};
    uint16_t attributes = 0;
    if (dos.find_first(path, entry) != 0 || dos.get_attributes(path, attributes) != 0) return true;
    output_target.replace = true;
    const MemberHeader& h = member_header;
    if (run.newer_only) return entry.date < h.date || (entry.date == h.date && entry.time < h.time);
    if (run.replace) return true;
    print_text("Warning!  file ");
    print_shown(path);
    print_text(" already exists!  overwrite (y/n)? ");
    int key = read_choice("yYnN", 'n') | 0x20;
    print_char(static_cast<char>(key));
    print_newline();
    if (key == 'n') {
        print_pair(path, " not extracted.");
        return false;
    }
    return true;
}

// Makes the output directory, with any missing parents, once: at the first
// member to be written, before anything is created in it. A path with '*' or '?' is never made (it names no
// folder a user would want); a part that cannot be made shows up as
// "Can't create" for the members.
void make_output_dir() {
    OutputTarget& t = output_target;
    if (t.output_dir_ready) return;
    t.output_dir_ready = true;
    char* dir = run.output_dir;
    if (has_any_of(dir, "*?")) return;
    const char separator = dos.path_separator();
    for (char* p = dir; *p != '\0'; p++) {
        if (*p != separator || p == dir || p[-1] == ':' || p[-1] == separator) continue;
        *p = '\0';
        uint16_t attributes = 0;
        if (dos.get_attributes(dir, attributes) != 0) dos.make_directory(dir);
        *p = separator;
    }
}

void end_console_member() {
    print_newline();
    const OutputTarget& t = output_target;
    if (run.paging && !t.pager_skip && (t.pager_column != 0 || t.pager_line != 0)) {
        print_text("<EOF>");
        flush_messages();
        dos.read_key();
        print_text("\r     \r");
    }
}

}  // namespace

bool decode_and_report() {
    const MemberHeader& h = member_header;
    // The progress line is out before the data of a member that takes
    // reading are decoded; a smaller one is done in well under a
    // millisecond, and its line goes out whole, in one write, at its end.
    if (h.compressed_size > static_cast<uint32_t>(INPUT_BUFFER_SIZE)) flush_messages();
    switch (decode_member(h, byte_source, output_stage)) {
    case DecodeResult::ARCHIVE_ENDED:
        abandon_output();
        archive_error();
    case DecodeResult::BAD_TREE:
        report_error(h.name, " has an invalid decode tree.");
        if (is_extract() && !run.test) discard_output();
        run.exit_status = 1;
        return false;
    case DecodeResult::CRC_FAILED:
        print_text("MORVA:  Warning!  file ");
        print_shown(h.name);
        print_line(" fails CRC check.");
        run.exit_status = 1;
        return true;
    case DecodeResult::DECODED:
        break;
    }
    if (run.test) print_line("Ok");
    return true;
}

namespace {

// Where a member's bytes go: the console, the printer, or a file (its
// path; none in test mode).
void aim_output() {
    const MemberHeader& h = member_header;
    OutputTarget& t = output_target;
    switch (run.run_mode) {
    case RunMode::CONSOLE:
        t.output_handle = STDOUT_HANDLE;
        start_pager();
        set_output_path("<to console> ", h.name);
        break;
    case RunMode::PRINTER:
        t.output_handle = PRINTER_HANDLE;
        set_output_path("<to printer> ", h.name);
        break;
    case RunMode::EXTRACT:
        set_output_path(run.test ? "" : run.output_dir, h.name);
        break;
    case RunMode::VIEW:
        break;
    }
}

// A member the path map gives a path goes there, its folders made; one
// whose entry cannot be followed keeps its stored name, and the user is
// told why.
void aim_at_member_path() {
    OutputTarget& t = output_target;
    t.mapped = false;
    dos.set_path_utf8_from(Dos::NO_UTF8_PART);
    const MapEntry entry = path_map.entry;
    if (entry == MapEntry::NONE) return;
    if (entry == MapEntry::PATH && aim_at_map_path(t.output_path, sizeof t.output_path, run.output_dir)) {
        t.mapped = true;
        return;
    }
    report_map_entry(member_header.name);
}

// Whether the member is to be decoded: not of an unknown method, and when
// extracting, of a safe name and not an existing file to be kept.
bool may_take_member() {
    const MemberHeader& h = member_header;
    if (!method_is_known(h.method)) {
        report_error("Unknown compression method for: ", output_target.output_path);
        run.exit_status = 1;
        return false;
    }
    if (is_extract() && !run.test) {
        if (!is_safe_member_name(h.name)) {
            report_error("Unsafe file name: ", h.name);
            run.exit_status = 1;
            return false;
        }
        make_output_dir();
        if (READS_PATH_MAP) aim_at_member_path();
        if (!may_write_output()) return false;
    }
    return true;
}

void print_progress_line() {
    const MemberHeader& h = member_header;
    if (run.test) {
        print_text("Testing: ");
        print_shown(h.name);
        print_spaces(static_cast<int16_t>(14 - std::strlen(h.name)));
    } else {
        print_pair(METHOD_TEXTS.progress_label[method_entry(h.method)], output_target.output_path);
    }
    if (run.run_mode == RunMode::CONSOLE) print_newline();
}

// Creates the output file when extracting. Test mode keeps only the CRC of
// the decoded bytes (write_output drops them), so it opens no null device
// for them.
// A name that was free when it was looked at but is taken when the file
// is made (another program, or a second run into the same folder) gets the
// question, or -R's or -N's rule, then.
bool open_output_file() {
    OutputTarget& t = output_target;
    if (!is_extract() || run.test) return true;
    int error = dos.create_file(t.output_path, t.replace, t.output_handle);
    if (error == DOS_FILE_EXISTS) {
        if (!may_write_output()) return false;
        // An entry the look cannot see (a link to nowhere, as Wine shows
        // one) is not replaced: it fails again as "Can't create".
        error = dos.create_file(t.output_path, t.replace, t.output_handle);
    }
    if (error != 0) {
        report_error("Can't create: ", t.output_path);
        run.exit_status = 1;
        return false;
    }
    start_output_file();
    // A mapped member takes the bits it had, at once: a private file is
    // never readable by others while it is written.
    if (READS_PATH_MAP && t.mapped) {
        t.head_settled = true;
        dos.set_permissions(t.output_handle, path_map.mode);
    }
    return true;
}

// After a decoded member: the file's date and time, the printer's form
// feed, or the console's end-of-file pause.
void finish_member() {
    const MemberHeader& h = member_header;
    OutputTarget& t = output_target;
    switch (run.run_mode) {
    case RunMode::PRINTER:
        if (!run.raw_printer && printer_ready()) {
            dos.printer_char(0x0C);
            dos.printer_char(0x0D);
        }
        break;
    case RunMode::EXTRACT: {
        if (run.test) break;
        dos.set_file_time(t.output_handle, h.date, h.time);
        const int error = dos.put_in_place(t.output_handle);
        t.incomplete = false;
        if (error != 0) {
            report_error("Can't create: ", t.output_path);
            run.exit_status = 1;
        }
        break;
    }
    case RunMode::CONSOLE:
        end_console_member();
        break;
    case RunMode::VIEW:
        break;
    }
}

}  // namespace

void process_member() {
    run.member_found = true;
    if (run.run_mode == RunMode::VIEW) {
        list_member();
        skip_member_data(byte_source, member_header.compressed_size);
        return;
    }
    aim_output();
    if (!may_take_member()) {
        skip_member_data(byte_source, member_header.compressed_size);
        return;
    }
    print_progress_line();
    if (!open_output_file()) {
        skip_member_data(byte_source, member_header.compressed_size);
        return;
    }
    if (!decode_and_report()) return;
    finish_member();
}

}  // namespace morva
