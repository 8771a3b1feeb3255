// The DOS services on MS-DOS itself: each is the INT 21h function of its
// name, called from clang -m16 code (a 386 or later in real mode).
//
// The program is one segment (CS = DS = ES = SS = the PSP's; see
// msdos/stub.ld), so a near pointer's low 16 bits are its offset in that
// segment and the upper 16 are zero. The decoder tables live in a 64 KiB
// segment of their own, taken from DOS at start and held in GS for the
// whole run; FS serves the reads of other memory (the environment, the
// system's memory for self location). Dos::start, which the program
// entry calls first, takes the tables' segment and makes the argument
// vector from the command tail.
#include <stddef.h>
#include <stdint.h>

#include "platform/dos.h"
#include "platform/msdos/program_segment.h"
#include "platform/shared_rules.h"

namespace morva {

Dos dos;

namespace {

struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

// INT 21h with AX to DX in and out; true when DOS sets the carry flag.
inline bool int21(Regs& r) {
    bool carry;
    asm volatile("int $0x21"
                 : "=@ccc"(carry), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
                 :
                 : "memory");
    return carry;
}

// A call that returns 0 or DOS's error code.
int int21_status(Regs& r) {
    if (!int21(r)) return 0;
    return r.ax != 0 ? r.ax : DOS_ACCESS_DENIED;
}

inline uint16_t near_offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

uint8_t far_peek(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%%bx), %0" : "=q"(value) : "r"(segment), "b"(offset) : "memory");
    return value;
}

// The PSP is at offset 0 of our own segment.
inline const uint8_t* psp_at(uint16_t offset) { return reinterpret_cast<const uint8_t*>(uintptr_t{offset}); }
inline uint16_t environment_segment() { return static_cast<uint16_t>(psp_at(0x2C)[0] | psp_at(0x2C)[1] << 8); }

struct EnvironmentPeek {
    uint16_t segment;
    uint8_t operator()(uint16_t offset) const { return far_peek(segment, offset); }
};

// Find first's results. The default transfer area, PSP:80h, is the
// command tail, which start-up copies first; a buffer of our own keeps the
// two apart all the same.
uint8_t transfer_area[64];
char env_value[256];

// The member's file create_file made, until it is put in place or
// discarded (-1: none), and its path (the caller's, which outlives it).
Handle created_file = -1;
const char* created_path = nullptr;

uint16_t saved_break_offset = 0, saved_break_segment = 0;
bool break_taken = false;
void (*break_handler)() = nullptr;

void restore_break_vector() {
    if (!break_taken) return;
    break_taken = false;
    asm volatile("push %%ds\n\tmovw %%cx, %%ds\n\tint $0x21\n\tpop %%ds"
                 :
                 : "a"(0x2523), "c"(saved_break_segment), "d"(saved_break_offset)
                 : "memory");
}

}  // namespace

extern "C" void dos_break_entry();

// Called by dos_break_entry on our own segment and stack: what start-up
// took over is given back before DOS ends the program.
extern "C" void dos_on_break() {
    if (break_handler != nullptr) break_handler();
    restore_break_vector();
}

int Dos::get_version() {
    Regs r;
    r.ax = 0x3000;
    int21(r);
    return r.ax & 0xFF;
}

char Dos::get_switch_char() {
    Regs r;
    r.ax = 0x3700;
    int21(r);
    return (r.ax & 0xFF) == 0 ? static_cast<char>(r.dx) : '/';
}

// The messages show DOS paths with '/', as the DOS program always has.
char Dos::path_separator() { return '/'; }

int Dos::open_file(const char* path, uint8_t mode, Handle& handle) {
    Regs r;
    r.ax = static_cast<uint16_t>(0x3D00 | mode);
    r.dx = near_offset(path);
    int status = int21_status(r);
    if (status == 0) handle = r.ax;
    return status;
}

// Without 'replace', 5Bh (DOS 3 and later) makes the file only where no
// entry of that name is; DOS 2 lacks it and takes 3Ch. 3Ch truncates a
// file of that name and fails on a directory or a read-only file, as the
// interface asks. DOS has no rename over an entry: the file is written in
// place, as DOS programs do.
int Dos::create_file(const char* path, bool replace, Handle& handle) {
    Regs r;
    r.ax = replace ? 0x3C00 : 0x5B00;
    r.cx = 0;
    r.dx = near_offset(path);
    int status = int21_status(r);
    if (status == 1 && !replace) {  // invalid function: DOS 2
        r.ax = 0x3C00;
        r.cx = 0;
        r.dx = near_offset(path);
        status = int21_status(r);
    }
    if (status != 0) return status;
    handle = r.ax;
    created_file = handle;
    created_path = path;
    return 0;
}

int Dos::put_in_place(Handle handle) {
    created_file = -1;
    return close_file(handle);
}

void Dos::discard_file(Handle handle) {
    if (handle != created_file) return;
    created_file = -1;
    close_file(handle);
    Regs r;
    r.ax = 0x4100;
    r.dx = near_offset(created_path);
    int21_status(r);
}

// The standard handles stay open.
int Dos::close_file(Handle handle) {
    if (handle <= PRINTER_HANDLE) return 0;
    Regs r;
    r.ax = 0x3E00;
    r.bx = static_cast<uint16_t>(handle);
    return int21_status(r);
}

int Dos::make_directory(const char* path) {
    Regs r;
    r.ax = 0x3900;
    r.dx = near_offset(path);
    return int21_status(r);
}

void Dos::set_executable(Handle) {}
void Dos::set_permissions(Handle, uint16_t) {}
void Dos::set_path_utf8_from(size_t) {}

namespace {

long transfer(uint16_t function, Handle handle, const void* buffer, size_t count) {
    Regs r;
    r.ax = function;
    r.bx = static_cast<uint16_t>(handle);
    r.cx = static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count);
    r.dx = near_offset(buffer);
    if (int21(r)) return -1;
    return r.ax;
}

}  // namespace

long Dos::read_file(Handle handle, void* buffer, size_t count) { return transfer(0x3F00, handle, buffer, count); }

long Dos::write_file(Handle handle, const void* buffer, size_t count) {
    return transfer(0x4000, handle, buffer, count);
}

int Dos::seek_file(Handle handle, int32_t offset, SeekMethod method, uint32_t& position) {
    Regs r;
    r.ax = static_cast<uint16_t>(0x4200 | static_cast<uint8_t>(method));
    r.bx = static_cast<uint16_t>(handle);
    r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    r.dx = static_cast<uint16_t>(offset);
    int status = int21_status(r);
    if (status == 0) position = static_cast<uint32_t>(r.dx) << 16 | r.ax;
    return status;
}

int Dos::get_attributes(const char* path, uint16_t& attributes) {
    Regs r;
    r.ax = 0x4300;
    r.dx = near_offset(path);
    int status = int21_status(r);
    if (status == 0) attributes = r.cx;
    return status;
}

int Dos::find_first(const char* path, FoundEntry& entry) {
    Regs r;
    r.ax = 0x4E00;
    r.cx = 0x07;
    r.dx = near_offset(path);
    int status = int21_status(r);
    if (status == 0) {
        entry.time = static_cast<uint16_t>(transfer_area[0x16] | transfer_area[0x17] << 8);
        entry.date = static_cast<uint16_t>(transfer_area[0x18] | transfer_area[0x19] << 8);
    }
    return status;
}

int Dos::set_file_time(Handle handle, uint16_t date, uint16_t time) {
    Regs r;
    r.ax = 0x5701;
    r.bx = static_cast<uint16_t>(handle);
    r.cx = time;
    r.dx = date;
    return int21_status(r);
}

// A DOS screen shows a member's bytes as they are.
bool Dos::begin_member_text(const uint8_t*, size_t) { return false; }

long Dos::display_text(const uint8_t* text, size_t count) { return write_file(STDOUT_HANDLE, text, count); }

void Dos::display_char(uint8_t c) {
    Regs r;
    r.ax = 0x0200;
    r.dx = c;
    int21(r);
}

// A write of the byte to handle 4, which is what 05h does; DOSBox lacks
// 05h (it stops the whole machine), so this way the printer path runs there too.
void Dos::printer_char(uint8_t c) { transfer(0x4000, PRINTER_HANDLE, &c, 1); }

// DOS itself reports a printer that does not answer (its critical-error
// prompt); the program asks nothing beforehand.
bool Dos::printer_present() { return true; }
bool Dos::finish_printing() { return true; }

// A DOS screen shows every byte from 80h up as a character.
C1Controls Dos::console_c1_controls() { return C1Controls::NONE; }

long Dos::write_screen_text(Handle handle, const void* buffer, size_t count) {
    return write_file(handle, buffer, count);
}

// The pager's screen is the 80 by 25 of the original.
void Dos::screen_size(uint16_t& rows, uint16_t& columns) {
    rows = 0;
    columns = 0;
}

// From the keyboard: 0Ch with 08h, which drops type-ahead and waits for a
// key. From a redirected file, 08h would return the file's last byte again
// and again at its end: a file is read with 3Fh, and its end is the end of
// input.
int Dos::read_key() {
    uint16_t info = 0;
    if (get_device_info(STDIN_HANDLE, info) == 0 && (info & 0x80) == 0) {
        uint8_t c;
        return read_file(STDIN_HANDLE, &c, 1) == 1 ? c : -1;
    }
    Regs r;
    r.ax = 0x0C08;
    int21(r);
    return r.ax & 0xFF;
}

int Dos::get_device_info(Handle handle, uint16_t& info) {
    Regs r;
    r.ax = 0x4400;
    r.bx = static_cast<uint16_t>(handle);
    int status = int21_status(r);
    if (status == 0) info = r.dx;
    return status;
}

int Dos::set_device_info(Handle handle, uint16_t info) {
    Regs r;
    r.ax = 0x4401;
    r.bx = static_cast<uint16_t>(handle);
    r.dx = info & 0xFF;
    return int21_status(r);
}

// 35h keeps the old vector for exit processing, 25h sets ours (DS is our
// segment, as the vector's must be).
void Dos::install_break_handler(void (*on_break)()) {
    break_handler = on_break;
    uint16_t segment, offset;
    asm volatile("push %%es\n\tint $0x21\n\tmovw %%es, %0\n\tpop %%es"
                 : "=r"(segment), "=b"(offset)
                 : "a"(0x3523)
                 : "memory");
    saved_break_segment = segment;
    saved_break_offset = offset;
    Regs r;
    r.ax = 0x2523;
    r.dx = near_offset(reinterpret_cast<const void*>(&dos_break_entry));
    int21(r);
    break_taken = true;
}

// The names DOS and Windows reserve, and the clock device that only DOS has.
bool Dos::is_reserved_name(const char* name) {
    if (is_dos_reserved_name(name)) return true;
    static const char CLOCK[] = "CLOCK$";
    size_t i = 0;
    for (; CLOCK[i] != '\0'; i++)
        if ((name[i] >= 'a' && name[i] <= 'z' ? name[i] - 'a' + 'A' : name[i]) != CLOCK[i]) return false;
    return name[i] == '\0' || name[i] == '.';
}

const char* Dos::get_env(const char* name) {
    return msdos::find_variable(EnvironmentPeek{environment_segment()}, name, env_value, sizeof env_value) ? env_value
                                                                                                         : nullptr;
}

// DOS keeps no record of the running program's file besides the path in
// the environment, which start-up has already tried: memory search B
// comes next.
bool Dos::find_running_program(char*, size_t) { return false; }

// 35h for interrupt 20h and 52h, the list of lists: each leaves its segment in ES.
uint16_t Dos::lowest_system_segment() {
    uint16_t vector_segment, list_segment;
    asm volatile("push %%es\n\tmovw $0x3520, %%ax\n\tint $0x21\n\tmovw %%es, %0\n\tpop %%es"
                 : "=r"(vector_segment)
                 :
                 : "ax", "bx", "memory");
    asm volatile("push %%es\n\tmovb $0x52, %%ah\n\tint $0x21\n\tmovw %%es, %0\n\tpop %%es"
                 : "=r"(list_segment)
                 :
                 : "ax", "bx", "memory");
    return vector_segment < list_segment ? vector_segment : list_segment;
}

uint8_t Dos::peek(uint16_t segment, uint16_t offset) { return far_peek(segment, offset); }

#ifdef MORVA_STACK_PROBE
// The stack's high-water mark: the stack is painted at start, and at the
// end the lowest byte that changed tells the deepest use.
extern "C" char __stack_bottom[], __stack_top[];
namespace {
constexpr uint8_t PAINT = 0xCD;
[[gnu::noinline]] void paint_stack() {
    volatile char here = 0;
    for (char* p = __stack_bottom; p < &here - 64; p++) *p = static_cast<char>(PAINT);
}
void report_stack() {
    const char* p = __stack_bottom;
    while (p < __stack_top && static_cast<uint8_t>(*p) == PAINT) p++;
    unsigned used = static_cast<unsigned>(__stack_top - p);
    char text[] = "\r\nstack used: 00000 of 00000\r\n";
    unsigned size = static_cast<unsigned>(__stack_top - __stack_bottom);
    for (int i = 18; i >= 14; i--, used /= 10) text[i] = static_cast<char>('0' + used % 10);
    for (int i = 27; i >= 23; i--, size /= 10) text[i] = static_cast<char>('0' + size % 10);
    transfer(0x4000, STDOUT_HANDLE, text, sizeof text - 1);
}
}  // namespace
#endif

void Dos::terminate(int code) {
#ifdef MORVA_STACK_PROBE
    report_stack();
#endif
    restore_break_vector();
    Regs r;
    r.ax = static_cast<uint16_t>(0x4C00 | (code & 0xFF));
    int21(r);
    __builtin_unreachable();
}

namespace {

// The argument vector: argv[0] is the program's path from the environment
// (DOS 3 and later), empty under DOS 2; the rest is the command tail.
char tail_text[msdos::COMMAND_TAIL_TEXT];
char own_name[128];  // longer than any path that start-up takes
char* arguments[msdos::COMMAND_TAIL_TEXT / 2 + 2];

}  // namespace

// The decoder tables' segment, in GS for the whole run, is taken before
// anything else; without it there is nothing to do.
void Dos::start(int& argc, char**& argv) {
    Regs r;
    r.ax = 0x4800;
    r.bx = 0x1000;  // 64 KiB in paragraphs
    if (int21(r)) {
        static const char NO_MEMORY[] = "\r\nMORVA: Not enough memory.\r\n";
        transfer(0x4000, STDOUT_HANDLE, NO_MEMORY, sizeof NO_MEMORY - 1);
        r.ax = 0x4C01;
        int21(r);
    }
    asm volatile("movw %0, %%gs" : : "r"(r.ax) : "memory");
#ifdef MORVA_STACK_PROBE
    paint_stack();
#endif
    r.ax = 0x1A00;
    r.dx = near_offset(transfer_area);
    int21(r);

    arguments[0] = own_name;
    argc = msdos::split_command_tail(psp_at(0x80), tail_text, arguments, 1,
                                     static_cast<int>(sizeof arguments / sizeof arguments[0]));
    argv = arguments;
    if (get_version() >= 3) msdos::find_program_path(EnvironmentPeek{environment_segment()}, own_name, sizeof own_name);
}

}  // namespace morva
