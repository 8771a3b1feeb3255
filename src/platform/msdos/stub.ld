/* The MS-DOS stub: an MZ .EXE whose load image is laid out like a .COM.
   The header is at file offset 0 and the image after it is loaded at
   offset 100h of the PSP's segment (CS and SS in the header are -10h
   paragraphs from the load segment: the PSP's). Static storage and the
   stack follow the image (the header's minimum allocation, never in the
   file); code, data, static storage and stack share the one 64 KiB
   segment. The decoder tables are in a 64 KiB segment of their own, which
   GS holds: their symbol is offset 0 there. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(_start)
HEADER_SIZE = 32;
SECTIONS
{
  .mz 0 : AT(0) {
    SHORT(0x5A4D)                                   /* MZ */
    SHORT((HEADER_SIZE + __image_size) % 512)       /* bytes in the last page */
    SHORT((HEADER_SIZE + __image_size + 511) / 512) /* pages in the file */
    SHORT(0)                                        /* relocations: none */
    SHORT(HEADER_SIZE / 16)                         /* header paragraphs */
    SHORT((__stack_top - __image_end + 15) / 16)    /* minimum extra paragraphs */
    SHORT((__stack_top - __image_end + 15) / 16)    /* maximum: the rest stays free for the tables */
    SHORT(0xFFF0)                                   /* SS: the PSP's segment */
    SHORT(__stack_top)                              /* SP */
    SHORT(0)                                        /* checksum */
    SHORT(0x100)                                    /* IP */
    SHORT(0xFFF0)                                   /* CS: the PSP's segment */
    SHORT(0x1C)                                     /* relocation table offset */
    SHORT(0)                                        /* overlay */
    LONG(0)                                         /* to 32 bytes */
  }
  .text 0x100 : AT(HEADER_SIZE) {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : {
    *(.data .data.*)
    /* The start-up functions (32-bit near pointers), run by crt0.S. */
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(.init_array .init_array.*))
    __init_array_end = .;
  }
  ASSERT(SIZEOF(.ctors) == 0, "constructors in .ctors are not run")
  __image_end = .;
  __image_size = __image_end - 0x100;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  . = ALIGN(16);
  __stack_bottom = .;
  . += MORVA_STACK_SIZE;
  __stack_top = .;
  ASSERT(__stack_top <= 0xFFF0, "code, data, static storage and stack exceed the 64 KiB segment")
  /* The decoder tables (decode/decoder_tables.cpp): offset 0 of the
     segment GS holds. */
  _ZN5morva14decoder_tablesE = 0;
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame*) }
}
