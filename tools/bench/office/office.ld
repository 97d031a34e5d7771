/* The office workload as one flat image from address 0: vectors, the result
   block at 0x400, code and data from 0x1000, then the bss. */
OUTPUT_FORMAT("elf32-m68k")
ENTRY(_start)
SECTIONS
{
    . = 0;
    .vectors : { KEEP(*(.vectors)) }
    . = 0x400;
    .results : { KEEP(*(.results)) }
    . = 0x1000;
    .text : SUBALIGN(2) { KEEP(*(.text.start)) *(.text .text.*) *(.rodata .rodata.*) *(.data .data.*) }
    . = ALIGN(4);
    .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.*) *(COMMON) . = ALIGN(4); __bss_end = .; }
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame*) }
}
ASSERT(__bss_end <= 0x70000, "the bss runs into the stack")
