// Delivering flushed blocks: one write for files, the unpaged console and
// the printer; byte by byte through the pager for -CM; nothing in test mode.
#include "driver/output_target.h"

#include "base/messages.h"
#include "decode/output_stage.h"
#include "platform/dos.h"

namespace morva {

OutputTarget output_target;

namespace {

constexpr uint8_t CTRL_Z = 0x1A;
constexpr uint8_t ESC = 0x1B;
// The More prompt after its CR: 64 characters.
constexpr char MORE_PROMPT[] = "\rMore: Space for next screen, \x11\xC4\xD9 for next line, Esc to skip file";
constexpr uint16_t MORE_PROMPT_WIDTH = sizeof MORE_PROMPT - 2;

// Taken whenever a screenful begins, so a terminal resized while a prompt
// waits is filled to its new size. A screen of one row still shows a line
// between prompts.
void take_screen_size() {
    OutputTarget& t = output_target;
    uint16_t rows = 0, columns = 0;
    dos.screen_size(rows, columns);
    t.screen_lines = rows == 0 ? SCREEN_LINES : rows > 1 ? static_cast<uint16_t>(rows - 1) : 1;
    t.screen_columns = columns == 0 ? SCREEN_COLUMNS : columns;
}

// Shows the More prompt and waits for Space, Enter or Esc. End of input
// counts as Space, so a closed input never spins.
void more_prompt() {
    OutputTarget& t = output_target;
    // On a screen as narrow as the prompt or narrower, the prompt is cut
    // short of the last column: a console that wraps as soon as that
    // column is written would leave the erase a line below the prompt.
    uint16_t width = t.screen_columns > MORE_PROMPT_WIDTH ? MORE_PROMPT_WIDTH : static_cast<uint16_t>(t.screen_columns - 1);
    print_screen_text(MORE_PROMPT, width + 1u);
    int key;
    do {
        key = dos.read_key();
        if (key < 0) key = ' ';
    } while (key != ' ' && key != '\r' && key != ESC);
    print_char('\r');
    print_spaces(static_cast<int16_t>(width));
    print_char('\r');
    flush_messages();
    take_screen_size();
    if (key == ESC) {
        t.pager_skip = true;
    } else if (key == ' ') {
        t.pager_column = 0;
        t.pager_line = 0;
    } else {
        t.pager_column = 0;
        t.pager_line = static_cast<uint16_t>(t.screen_lines - 1);
    }
}

void page_block(const uint8_t* block, int count) {
    OutputTarget& t = output_target;
    for (int i = 0; i < count && !t.pager_skip; i++) {
        uint8_t c = block[i];
        if (c == CTRL_Z) continue;
        dos.display_char(c);
        if (c == '\r') {
            t.pager_column = 0;
        } else if (c == '\n') {
            if (++t.pager_line >= t.screen_lines) more_prompt();
        } else if (t.text_utf8 && (c & 0xC0) == 0x80) {
            // A UTF-8 character takes its column at its first byte.
        } else if (++t.pager_column >= t.screen_columns) {
            t.pager_column = 0;
            if (++t.pager_line >= t.screen_lines) more_prompt();
        }
    }
}

}  // namespace

void start_pager() {
    OutputTarget& t = output_target;
    t.pager_column = 0;
    t.pager_line = 2;
    t.pager_skip = false;
    t.text_begun = false;
    take_screen_size();
}

void discard_output() {
    OutputTarget& t = output_target;
    t.incomplete = false;
    dos.discard_file(t.output_handle);
}

void abandon_output() {
    if (output_target.incomplete) discard_output();
}

void start_output_file() {
    OutputTarget& t = output_target;
    t.incomplete = true;
    t.head_count = 0;
    t.head_settled = run.test;  // the null device keeps its mode
}

namespace {

void report_no_printer() {
    output_target.printer_missing = true;
    report_error("No printer found.", "");
    run.exit_status = 1;
}

}  // namespace

bool printer_ready() {
    if (output_target.printer_missing) return false;
    if (!dos.printer_present()) report_no_printer();
    return !output_target.printer_missing;
}

void end_printing() {
    if (run.run_mode != RunMode::PRINTER || output_target.printer_missing) return;
    if (!dos.finish_printing()) report_no_printer();
}

namespace {

// Scripts ("#!") and ELF programs are made runnable once their first bytes
// are known; the file was created without execute permission.
void settle_mode(const uint8_t* block, int count) {
    OutputTarget& t = output_target;
    for (int i = 0; i < count && t.head_count < sizeof t.head; i++) t.head[t.head_count++] = block[i];
    bool script = t.head_count >= 2 && t.head[0] == '#' && t.head[1] == '!';
    bool elf = t.head_count == 4 && t.head[0] == 0x7F && t.head[1] == 'E' && t.head[2] == 'L' && t.head[3] == 'F';
    if (script || elf) dos.set_executable(t.output_handle);
    t.head_settled = script || t.head_count == sizeof t.head;
}

}  // namespace

// Once per output block; out of line, so the output stage's flush (built for
// speed) does not take in the whole target.
[[gnu::noinline]] void write_output(const uint8_t* block, int count) {
    if (run.test) return;
    OutputTarget& t = output_target;
    const bool console = run.run_mode == RunMode::CONSOLE;
    if (console && !t.text_begun) {
        t.text_begun = true;
        t.text_utf8 = dos.begin_member_text(block, static_cast<size_t>(count));
    }
    if (run.paging) {
        page_block(block, count);
        return;
    }
    if (run.run_mode == RunMode::PRINTER && !printer_ready()) return;
    if (!t.head_settled && run.run_mode == RunMode::EXTRACT) settle_mode(block, count);
    long written = console ? dos.display_text(block, static_cast<size_t>(count))
                           : dos.write_file(t.output_handle, block, static_cast<size_t>(count));
    if (written == count) return;
    // A short write to the screen or the printer loses the member's bytes
    // as surely as one to a file: `-Q -C NAME > FILE` is extraction too.
    if (run.run_mode != RunMode::EXTRACT) fatal_message("Disk full.", 7);
    discard_output();
    fatal_exit("Disk full file: ", output_target.output_path, 7);
}

}  // namespace morva
