// SPY.EXE's INT 21h hook. It notes the calls the tests look for (IOCTL
// set device information on handle 4, set vector of interrupt 23h), and
// after the Nth write to the printer or a file (handle 4 and up) calls
// interrupt 23h as DOS does when it sees Ctrl-C during a call: with the
// program's registers and stack. A handler that returns with RETF and the
// carry flag set (the flags left on the stack) asks DOS to end the
// program: the hook ends it with function 4Ch, code 0FFh. Every variable
// is addressed through CS, since DS is the running program's.
    .code16
    .section .text.spy_hook,"ax",@progbits
    .globl spy_hook
spy_hook:
    cmpw $0x4401, %ax
    jne 1f
    cmpw $4, %bx
    jne 9f
    call note              // "4401 BX DX"
    jmp 9f
1:  cmpw $0x2523, %ax
    jne 2f
    call note              // "2523 DS DX"
    jmp 9f
2:  cmpb $0x40, %ah
    jne 9f
    cmpw $4, %bx
    jb 9f
    cmpw $0, %cs:spy_break_after
    je 9f
    decw %cs:spy_break_after
    jnz 9f
    // The write goes on first, as DOS checks for Ctrl-C on its way in and
    // out; then the break.
    pushf
    lcall *%cs:spy_old_vector
    movw %sp, %cs:spy_sp_before
    stc
    int $0x23
    jnc 3f                 // (with IRET or carry clear: go on)
    cmpw %sp, %cs:spy_sp_before
    je 3f
    add $2, %sp
    movw $1, %cs:spy_aborted
    movw $0x4CFF, %ax
    pushf
    lcall *%cs:spy_old_vector   // never returns
3:  iret
9:  ljmp *%cs:spy_old_vector

// Appends AX, the second word (BX, or DS for 2523h) and DX to the log.
note:
    push %si
    movw %cs:spy_count, %si
    cmpw $16, %si
    jae 1f
    imul $6, %si, %si
    movw %ax, %cs:spy_log(%si)
    cmpw $0x2523, %ax
    jne 2f
    movw %ds, %cs:spy_log+2(%si)
    jmp 3f
2:  movw %bx, %cs:spy_log+2(%si)
3:  movw %dx, %cs:spy_log+4(%si)
    incw %cs:spy_count
1:  pop %si
    ret

// EXEC of the program (function 4B00h: DS:DX its name, ES:BX the
// parameter block). DOS 2 keeps no register over it, SS:SP included.
    .globl spy_exec
spy_exec:
    pushal
    push %ds
    push %es
    movl %esp, %cs:spy_saved_esp
    movw %cs:spy_exec_name, %dx
    movw %cs:spy_exec_block, %bx
    movw $0x4B00, %ax
    int $0x21
    cli
    mov %cs, %bp
    mov %bp, %ss
    movl %cs:spy_saved_esp, %esp
    sti
    pop %es
    pop %ds
    popal
    retl

    .section .bss.spy,"aw",@nobits
    .globl spy_old_vector, spy_break_after, spy_count, spy_log, spy_aborted, spy_exec_name, spy_exec_block
spy_old_vector: .space 4
spy_break_after: .space 2
spy_sp_before: .space 2
spy_aborted: .space 2
spy_count: .space 2
spy_log: .space 6 * 16
spy_saved_esp: .space 4
spy_exec_name: .space 2
spy_exec_block: .space 2

    .section .note.GNU-stack,"",@progbits
