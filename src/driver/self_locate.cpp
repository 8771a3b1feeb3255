// Finding the program's own file when the path from the argument vector
// does not open.
//
// DOS 3 and later: the running program's file as the system records it;
// a layer without such a record gets the memory scan for the program's path, which
// accepts only a full "X:\...\NAME.EXE" path. DOS 2: the name DOS keeps in
// its own memory, tried in the current directory, then in every
// PATH directory, and at last typed by the user. Every candidate is built in
// run.own_path and tried with open_own_path; a failure only leads to the
// next candidate, and only the last one ends the run with exit code 3.
//
// The memory scans read through the layer byte by byte, by linear address,
// so tests can hand them made-up memory images.
#include "driver/self_locate.h"

#include <cstring>

#include "base/messages.h"
#include "base/run_state.h"
#include "platform/dos.h"

namespace morva {

namespace {

const char PROMPT[] =
    "\r\nI'm sorry, you must be running MS-DOS version 2.\r\n"
    "Even though I tried, I can't find myself on the disk.\r\n"
    "Could you please enter my PATH & FILENAME ? ";

// Real-mode addresses wrap at 1 MiB.
constexpr uint32_t ADDRESS_MASK = 0xFFFFF;

uint8_t peek_linear(uint32_t linear) {
    linear &= ADDRESS_MASK;
    return dos.peek(static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 0x0F));
}

bool bytes_at(uint32_t linear, const char* pattern, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (peek_linear(linear + static_cast<uint32_t>(i)) != static_cast<uint8_t>(pattern[i])) return false;
    return true;
}

// Copies the bytes from 'from' up to and including 'to' into 'out'.
void copy_memory(char* out, uint32_t from, uint32_t to) {
    for (uint32_t a = from; a <= to; a++) *out++ = static_cast<char>(peek_linear(a));
}

// Scratch for the system's record, so that own_path changes only on success.
char found_path[PATH_CAPACITY];
char name_part[PATH_CAPACITY];

}  // namespace

int open_own_path() {
    uint8_t mode = run.dos_major >= 3 ? 0x20 : 0x00;
    return dos.open_file(run.own_path, mode, run.archive_handle);
}

bool scan_for_program_name(char* out, size_t size) {
    uint32_t base = static_cast<uint32_t>(dos.lowest_system_segment()) << 4;
    for (uint32_t offset = 0; offset < 0xFFFF; offset++) {
        uint32_t at = base + offset;
        if (!bytes_at(at, "EXE", 4)) continue;  // with its NUL
        // Back from the final 'E' over the name to the drive number.
        uint32_t d = at + 2;
        while (peek_linear(d) >= 0x20) {
            if (d == 0) return false;
            d--;
        }
        uint32_t nul = at + 3;
        if (nul - d + 2 > size) return false;
        out[0] = static_cast<char>(peek_linear(d) + 0x40);
        out[1] = ':';
        copy_memory(out + 2, d + 1, nul);
        return true;
    }
    return false;
}

bool scan_for_program_path(char* out, size_t size) {
    const uint32_t base = static_cast<uint32_t>(PROGRAM_PATH_SEGMENT) << 4;
    uint32_t offset = 0;
    while (offset <= 0xFFFF) {
        uint32_t at = base + offset;
        if (!bytes_at(at, ".EXE", 5)) {
            offset++;
            continue;
        }
        uint32_t nul = at + 4;
        uint32_t k = at + 3;
        while (k > 0) {
            uint8_t b = peek_linear(k);
            if (b == ':' || b <= 0x20) break;
            k--;
        }
        if (k > 0 && peek_linear(k) == ':' && peek_linear(k + 1) == '\\') {
            uint8_t drive = peek_linear(k - 1);
            if (drive >= 'A' && drive <= 'Z' && nul - (k - 1) + 1 <= size) {
                copy_memory(out, k - 1, nul);
                return true;
            }
        }
        offset = nul - base;  // go on from the NUL of this match
    }
    return false;
}

void make_exe_name(char* path, size_t size) {
    size_t m = std::strlen(path);
    size_t p = 0;
    auto cuts = [](char c) { return static_cast<uint8_t>(c) <= 0x20 || c == '.'; };
    if (m >= 3) {
        p = m - 3;
        for (size_t i = 0; i + 3 < m; i++) {
            if (cuts(path[i])) {
                p = i;
                break;
            }
        }
    } else {
        while (!cuts(path[p])) p++;  // stops at the NUL at the latest
    }
    if (p + 5 > size) p = size - 5;
    std::memcpy(path + p, ".EXE", 5);
}

const char* split_path_entry(const char* entry, size_t& length) {
    const char* q = entry;
    if (*q != '\0') q++;  // the first character belongs to the entry, even a ';'
    while (*q != '\0' && *q != ';') q++;
    length = static_cast<size_t>(q - entry);
    return *q == ';' ? q + 1 : nullptr;
}

namespace {

// Tries run.own_path's name part (from its third character) in every
// directory of PATH; true when one opened.
bool search_path() {
    const char* value = dos.get_env("PATH");
    if (value == nullptr || *value == '\0') return false;

    // The name without the drive letter and colon that the name scan put in front.
    size_t own_length = std::strlen(run.own_path);
    size_t skip = own_length < 2 ? own_length : 2;
    size_t name_length = own_length - skip;
    std::memcpy(name_part, run.own_path + skip, name_length + 1);

    for (const char* entry = value; entry != nullptr;) {
        size_t length = 0;
        const char* next = split_path_entry(entry, length);
        // An entry too long for the path buffer cannot hold the file.
        if (length + 1 + name_length < sizeof run.own_path) {
            std::memcpy(run.own_path, entry, length);
            run.own_path[length] = '\\';
            std::memcpy(run.own_path + length + 1, name_part, name_length + 1);
            if (open_own_path() == 0) return true;
        }
        entry = next;
    }
    return false;
}

}  // namespace

void find_own_file() {
    if (run.dos_major >= 3) {
        if (dos.find_running_program(found_path, sizeof found_path))
            std::memcpy(run.own_path, found_path, std::strlen(found_path) + 1);
        else
            scan_for_program_path(run.own_path, sizeof run.own_path);
        if (open_own_path() == 0) return;
        fatal_exit("Can't find: ", run.own_path, 3);
    }

    // DOS 2 passes no path with the arguments.
    run.own_path[0] = '\0';
    scan_for_program_name(run.own_path, sizeof run.own_path);
    make_exe_name(run.own_path, sizeof run.own_path);
    if (open_own_path() == 0) return;
    if (search_path()) return;

    print_text(PROMPT);
    flush_messages();
    long n = dos.read_file(STDIN_HANDLE, run.own_path, sizeof run.own_path - 1);
    run.own_path[n > 0 ? n : 0] = '\0';
    // The line ends at its CR; a host terminal may send LF alone.
    char* end = run.own_path;
    while (*end != '\0' && *end != '\r' && *end != '\n') end++;
    *end = '\0';
    if (open_own_path() == 0) return;
    fatal_exit("Can't find: ", run.own_path, 3);
}

}  // namespace morva
