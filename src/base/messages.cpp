// Message routines, the error exit and exit processing.
#include "base/messages.h"

#include <cstring>

#include "base/run_state.h"
#include "platform/dos.h"

namespace morva {

namespace {

// Room for any line the program prints but the widest listing or path
// lines; those take more than one write.
char pending[256];
size_t pending_count = 0;

void emit(const char* s, size_t n) {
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

void discard_messages() { pending_count = 0; }

void print_text(const char* s) { emit(s, std::strlen(s)); }

void print_screen_text(const char* s) {
    flush_messages();
    dos.write_screen_text(message_handle, s, std::strlen(s));
}

void print_char(char c) { emit(&c, 1); }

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
    // A terminal outside UTF-8 takes 80h to 9Fh as control codes too.
    const uint8_t c1_end = dos.console_takes_c1() ? 0xA0 : 0x80;
    size_t n = std::strlen(s);
    while (n > 0) {
        size_t chunk = n < sizeof shown_buffer ? n : sizeof shown_buffer;
        for (size_t i = 0; i < chunk; i++) {
            uint8_t c = static_cast<uint8_t>(s[i]);
            shown_buffer[i] = (c < 0x20 || c == 0x7F || (c >= 0x80 && c < c1_end)) ? '?' : static_cast<char>(c);
        }
        emit(shown_buffer, chunk);
        s += chunk;
        n -= chunk;
    }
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

void exit_run(int code) {
    flush_messages();
    restore_printer_mode();
    dos.terminate(code);
    __builtin_unreachable();
}

void fatal_exit(const char* first, const char* second, int code) {
    print_newline();
    report_error(first, second);
    exit_run(code);
}

void fatal_message(const char* message, int code) { fatal_exit(message, "", code); }

}  // namespace morva
