// SPY.EXE, a DOS helper of the MS-DOS tests: "SPY N PROGRAM.EXE ARGS" runs
// the program with an INT 21h hook (hook.S) and then shows what the hook
// saw, one "spy:" line each: the program's IOCTL calls that set handle 4's
// device information, its settings of the interrupt 23h vector, handle
// 4's device information and the vector before the program ran, whether
// the break after its Nth write to the printer or a file (N > 0) ended
// it, and its termination type and exit code (4Dh). "SPY M PROGRAM.EXE"
// first takes all of DOS's free memory but 62 KiB: enough for the
// program's own segment, not for a second one.
#include <stddef.h>
#include <stdint.h>

extern "C" {
void spy_hook();
void spy_exec();
extern uint16_t spy_old_vector[2];
extern uint16_t spy_break_after, spy_count, spy_aborted, spy_exec_name, spy_exec_block;
extern uint16_t spy_log[16 * 3];
}

namespace {

uint16_t near(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

uint16_t code_segment() {
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

void get_vector(uint8_t number, uint16_t& segment, uint16_t& offset) {
    asm volatile("push %%es\n\tint $0x21\n\tmovw %%es, %0\n\tpop %%es"
                 : "=r"(segment), "=b"(offset)
                 : "a"(0x3500 | number)
                 : "memory");
}

void set_vector(uint8_t number, uint16_t segment, uint16_t offset) {
    asm volatile("push %%ds\n\tmovw %%cx, %%ds\n\tint $0x21\n\tpop %%ds"
                 :
                 : "a"(0x2500 | number), "c"(segment), "d"(offset)
                 : "memory");
}

void out(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') n++;
    asm volatile("int $0x21" : : "a"(0x4000), "b"(1), "c"(n), "d"(near(s)) : "memory");
}

void hex(uint16_t v) {
    char text[5];
    for (int i = 3; i >= 0; i--, v >>= 4) text[i] = "0123456789ABCDEF"[v & 15];
    text[4] = '\0';
    out(text);
}

char program[80];
uint8_t tail[128];
uint8_t fcb[2][16];
uint16_t block[7];

}  // namespace

extern "C" [[noreturn]] void _Z4mainiPPc() {
    const volatile uint8_t* psp_tail = reinterpret_cast<const volatile uint8_t*>(uintptr_t{0x80});
    unsigned n = psp_tail[0], i = 1;
    while (i <= n && psp_tail[i] == ' ') i++;
    unsigned after = 0;
    bool short_of_memory = false;
    if (i <= n && (psp_tail[i] == 'M' || psp_tail[i] == 'm')) {
        short_of_memory = true;
        i++;
    }
    for (; i <= n && psp_tail[i] >= '0' && psp_tail[i] <= '9'; i++) after = after * 10 + (psp_tail[i] - '0');
    while (i <= n && psp_tail[i] == ' ') i++;
    unsigned k = 0;
    for (; i <= n && psp_tail[i] != ' ' && psp_tail[i] != '\r' && k + 1 < sizeof program; i++)
        program[k++] = static_cast<char>(psp_tail[i]);
    program[k] = '\0';
    unsigned t = 0;
    for (; i <= n && psp_tail[i] != '\r' && t + 2 < sizeof tail; i++) tail[1 + t++] = psp_tail[i];
    tail[0] = static_cast<uint8_t>(t);
    tail[1 + t] = '\r';

    const uint16_t cs = code_segment();
    block[0] = 0;  // the environment: a copy of ours
    block[1] = near(tail);
    block[2] = cs;
    block[3] = near(fcb[0]);
    block[4] = cs;
    block[5] = near(fcb[1]);
    block[6] = cs;
    spy_exec_name = near(program);
    spy_exec_block = near(block);
    spy_break_after = static_cast<uint16_t>(after);

    if (short_of_memory) {
        // 48h with too much asked gives the largest block there is in BX.
        uint16_t ax = 0x4800, largest = 0xFFFF;
        asm volatile("int $0x21" : "+a"(ax), "+b"(largest) : : "memory");
        constexpr uint16_t LEFT = 62 * 1024 / 16;
        if (largest > LEFT) {
            uint16_t take = static_cast<uint16_t>(largest - LEFT);
            ax = 0x4800;
            asm volatile("int $0x21" : "+a"(ax), "+b"(take) : : "memory");
        }
    }
    uint16_t printer_info = 0;
    asm volatile("int $0x21" : "+d"(printer_info) : "a"(0x4400), "b"(4) : "cx", "memory");
    uint16_t break_segment, break_offset;
    get_vector(0x23, break_segment, break_offset);
    get_vector(0x21, spy_old_vector[1], spy_old_vector[0]);
    set_vector(0x21, cs, near(reinterpret_cast<const void*>(&spy_hook)));
    spy_exec();
    set_vector(0x21, spy_old_vector[1], spy_old_vector[0]);

    uint16_t status;
    asm volatile("int $0x21" : "=a"(status) : "a"(0x4D00) : "memory");
    for (unsigned e = 0; e < spy_count; e++) {
        out("spy: ");
        hex(spy_log[3 * e]);
        out(" ");
        hex(spy_log[3 * e + 1]);
        out(" ");
        hex(spy_log[3 * e + 2]);
        out("\r\n");
    }
    out("spy: prn was ");
    hex(printer_info);
    out("\r\nspy: 23 was ");
    hex(break_segment);
    out(" ");
    hex(break_offset);
    out("\r\nspy: ");
    if (spy_aborted) out("aborted by the break, ");
    out("exit ");
    hex(status);
    out("\r\n");
    asm volatile("int $0x21" : : "a"(0x4C00));
    __builtin_unreachable();
}
