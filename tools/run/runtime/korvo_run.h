/* The console port of korvo-run, for C programs built with this start-up
 * (crt0.S, runtime.S, libc.c, korvo-run.ld):
 *
 *   m68k-linux-gnu-gcc -m68000 -O2 -ffreestanding -nostdlib -fno-pic \
 *       -fno-tree-loop-distribute-patterns -I tools/run/runtime -T tools/run/runtime/korvo-run.ld -Wl,--build-id=none \
 *       tools/run/runtime/crt0.S tools/run/runtime/runtime.S tools/run/runtime/libc.c hello.c -o hello.elf
 *   korvo-run --console 0xf00000 hello.elf
 *
 * A byte written at KORVO_CONSOLE is printed on korvo-run's standard
 * output; a byte written at KORVO_CONSOLE + 1 ends the program with that
 * exit status, which becomes korvo-run's. main's return value is written
 * there by the start-up. Give korvo-run the same address with --console
 * (without it, the first write is a bus error with no handler). */
#ifndef KORVO_RUN_H
#define KORVO_RUN_H

#ifndef KORVO_CONSOLE
#define KORVO_CONSOLE 0xF00000
#endif

#define KORVO_CONSOLE_OUT (*(volatile unsigned char *)KORVO_CONSOLE)
#define KORVO_CONSOLE_EXIT (*(volatile unsigned char *)(KORVO_CONSOLE + 1))

static inline void korvo_putc(char c) { KORVO_CONSOLE_OUT = (unsigned char)c; }

static inline void korvo_puts(const char *s)
{
    while (*s)
        KORVO_CONSOLE_OUT = (unsigned char)*s++;
}

/* Ends the program: korvo-run exits with status & 0xff. */
static inline __attribute__((noreturn)) void korvo_exit(int status)
{
    KORVO_CONSOLE_EXIT = (unsigned char)status;
    for (;;)
        ;
}

/* Numbers in decimal and hexadecimal (libc.c). */
void korvo_put_decimal(long value);
void korvo_put_hex(unsigned long value, int digits);

#endif
