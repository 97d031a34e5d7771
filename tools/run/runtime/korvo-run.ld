/* A 68000 program for korvo-run: code from $1000, above the exception
 * vectors ($000-$3ff), which the program leaves 0 (korvo-run marks them
 * "no handler") or fills in at run time; then read-only data, data and bss.
 * Two loadable segments, code and data, that hold none of the file's
 * headers. The stack starts at the top of RAM. */
OUTPUT_FORMAT("elf32-m68k")
ENTRY(_start)
PHDRS
{
    code PT_LOAD FLAGS(5);
    data PT_LOAD FLAGS(6);
}
SECTIONS
{
    . = 0x1000;
    .text : { KEEP(*(.text.start)) *(.text .text.*) } :code
    .rodata : { *(.rodata .rodata.*) } :code
    . = ALIGN(4);
    .data : { *(.data .data.*) } :data
    . = ALIGN(4);
    .bss : { __bss_start = .; *(.bss .bss.*) *(COMMON) . = ALIGN(4); __bss_end = .; } :data
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
