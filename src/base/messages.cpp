// Message routines, the error exit and exit processing.
#include "base/messages.h"

#include <cstring>

#include "base/run_state.h"
#include "platform/dos.h"

namespace morva {

Handle message_handle = STDOUT_HANDLE;

namespace {

// Room for any line the program prints but the widest listing or path
// lines; those take more than one write.
char pending[256];
// Bytes of the current line held in pending; zero means nothing awaits a write.
size_t pending_count = 0;

void emit(const char* s, size_t n) {
    // A piece that would not fit writes out what is held first, which keeps the order; a piece
    // longer than the whole buffer then goes straight to the handle, so nothing is cut.
    if (pending_count + n > sizeof pending) {
        flush_messages();
        if (n > sizeof pending) {
            dos.write_file(message_handle, s, n);
            return;
        }
    }
    std::memcpy(pending + pending_count, s, n);
    pending_count += n;
}

// Filtered copy for print_shown; static because the stub uses no heap.
char shown_buffer[OUTPUT_PATH_CAPACITY];

}  // namespace

void flush_messages() {
    if (pending_count == 0) return;
    dos.write_file(message_handle, pending, pending_count);
    pending_count = 0;
}

void reset_messages() {
    message_handle = STDOUT_HANDLE;
    pending_count = 0;
}

void print_text(const char* s) { emit(s, std::strlen(s)); }

void print_screen_text(const char* s, size_t n) {
    flush_messages();
    dos.write_screen_text(message_handle, s, n);
}

void print_char(char c) { emit(&c, 1); }

// Writes at most 64 at a time, the length of SPACES: 150 spaces go as 64, 64 and 22. Zero or a
// negative n writes nothing.
void print_spaces(int16_t n) {
    static const char SPACES[] = "                                                                ";
    while (n > 0) {
        int16_t chunk = n < 64 ? n : 64;
        emit(SPACES, static_cast<size_t>(chunk));
        n = static_cast<int16_t>(n - chunk);
    }
}

void print_newline() {
    emit("\r\n", 2);
    flush_messages();
}

void print_line(const char* s) {
    print_text(s);
    print_newline();
}

void print_shown(const char* s) {
    const C1Controls c1 = dos.console_c1_controls();
    size_t n = 0;
    while (*s != '\0') {
        uint8_t c = static_cast<uint8_t>(*s++);
        // Under BYTES, a single byte from 80h to 9Fh is a control. Under UTF8 only the pair C2 80
        // to C2 9F is one, and its second byte is skipped so the pair shows as a single '?'.
        bool control = c < 0x20 || c == 0x7F || (c1 == C1Controls::BYTES && c >= 0x80 && c < 0xA0);
        // A C1 control in UTF-8 is one character: one '?'.
        uint8_t next = static_cast<uint8_t>(*s);
        if (c1 == C1Controls::UTF8 && c == 0xC2 && next >= 0x80 && next < 0xA0) {
            s++;
            control = true;
        }
        shown_buffer[n++] = control ? '?' : static_cast<char>(c);
        // A full buffer is emitted and then refilled, so text longer than OUTPUT_PATH_CAPACITY is
        // still shown whole.
        if (n == sizeof shown_buffer) {
            emit(shown_buffer, n);
            n = 0;
        }
    }
    emit(shown_buffer, n);
}

void print_pair(const char* first, const char* second) {
    print_shown(first);
    print_shown(second);
    print_newline();
}

void report_error(const char* first, const char* second) {
    print_text("MORVA: ");
    print_pair(first, second);
}

void restore_printer_mode() { dos.set_device_info(PRINTER_HANDLE, run.saved_printer_mode); }

// Flushes before ending so a partly collected line is not lost, and puts back the printer mode
// saved at start-up.
void exit_run(int code) {
    flush_messages();
    restore_printer_mode();
    dos.terminate(code);
    __builtin_unreachable();
}

void fatal_exit(const char* first, const char* second, int code) {
    // Starts a fresh line first so the error never continues a partly written line.
    print_newline();
    report_error(first, second);
    exit_run(code);
}

void fatal_message(const char* message, int code) { fatal_exit(message, "", code); }

}  // namespace morva
