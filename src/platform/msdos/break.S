    .code16
// Interrupt 23h (Ctrl-C, Ctrl-Break): DOS calls it on the stack of the
// INT 21h call it interrupts, which is ours. The handler keeps every
// register, runs dos_on_break on our own segment, then returns far with
// the carry flag set (the flags left on the stack): DOS ends the program.
    .section .text.dos_break_entry,"ax",@progbits
    .globl dos_break_entry
dos_break_entry:
    pushal
    push %ds
    push %es
    push %fs
    mov %cs, %ax
    mov %ax, %ds
    mov %ax, %es
    movzwl %sp, %esp
    cld
    calll dos_on_break
    pop %fs
    pop %es
    pop %ds
    popal
    stc
    lret

    .section .note.GNU-stack,"",@progbits
