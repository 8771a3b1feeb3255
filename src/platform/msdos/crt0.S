// Start-up of the MS-DOS stub: an MZ .EXE laid out like a .COM (CS = DS =
// ES = SS = the PSP's segment, code from offset 100h; see stub.ld), so the
// command tail at 80h and the environment's segment at 2Ch are near data.
// Everything after the processor check is clang -m16 output: 386
// instructions with size prefixes, 32-bit pointers whose upper half is
// always zero.
    .code16
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    mov %cs, %ax
    mov %ax, %ds
    mov %ax, %es
    cld
    // A 386 or later? Only 8086 instructions until we know. Flag bits
    // 12-15 stick at 1 on an 8086 or 186, at 0 on a 286 in real mode.
    pushf
    pop %ax
    mov %ax, %cx
    and $0x0FFF, %ax
    push %ax
    popf
    pushf
    pop %ax
    and $0xF000, %ax
    cmp $0xF000, %ax
    je .Lno386
    or $0xF000, %cx
    push %cx
    popf
    pushf
    pop %ax
    test $0xF000, %ax
    jz .Lno386
    // The header set SS:SP; the compiled code addresses its locals through
    // ESP and EBP, so their upper halves must be zero.
    movzwl %sp, %esp
    xor %ebp, %ebp
    // Static storage past the image is zero, as C++ wants it (DOS leaves
    // whatever the memory held).
    mov $__bss_start, %di
    mov $__bss_end, %cx
    sub %di, %cx
    xor %al, %al
    rep stosb
    // The start-up functions of the portable code.
    mov $__init_array_start, %si
1:  cmp $__init_array_end, %si
    jae 2f
    push %si
    calll *(%si)
    pop %si
    add $4, %si
    jmp 1b
    // main(0, 0): the host makes the arguments from the command tail. A
    // freestanding compiler gives main no C name: int main(int, char**).
2:  pushl $0
    pushl $0
    calll _Z4mainiPPc        // never returns
.Lno386:
    push %cx
    popf
    mov $.Lmsg386, %dx
    mov $0x09, %ah
    int $0x21
    mov $0x4C01, %ax
    int $0x21
.Lmsg386:
    .ascii "This program needs a 386 or later.\r\n$"

    .section .note.GNU-stack,"",@progbits
