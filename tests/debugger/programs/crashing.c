/* The program the GDB crash tests debug (built with -O0 -g): main calls
 * crash, whose kind a global chooses (0 unless GDB sets it): a word read
 * at an odd address (an address error), a read where there is no memory
 * (a bus error), an illegal instruction, or an address error whose frame
 * cannot be stacked on an odd stack (a double fault). The program has a
 * handler for none of them. The line numbers are the tests' landmarks:
 * keep them. */
#include "korvo_run.h"

volatile int kind;

static int crash(int how)
{
    if (how == 1)
        return *(volatile short *)0x200000;
    if (how == 2)
        __asm__ volatile("illegal");
    if (how == 3)
        __asm__ volatile("move.l #0x7fff1,%%sp\n\tmove.w 0x2001,%%d0" ::: "d0");
    return *(volatile short *)0x2001;
}

int main(void)
{
    korvo_puts("crashing\n");
    return crash(kind);
}
