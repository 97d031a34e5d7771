/* On the ST: a VBL handler of its own (vector 28), the interrupt mask
 * lowered, three STOPs each ended by the next VBL, then the count as exit
 * status. */
#include "korvo_run.h"

static volatile int vbls;

__attribute__((interrupt_handler)) static void on_vbl(void) { ++vbls; }

/* The vector table at address 0, as the program sees it. */
extern void (*volatile vectors[256])(void);
__asm__(".globl vectors\n.set vectors, 0");

int main(void)
{
    vectors[28] = on_vbl;
    __asm__ volatile("move.w #0x2300,%sr");
    while (vbls < 3)
        __asm__ volatile("stop #0x2300");
    __asm__ volatile("move.w #0x2700,%sr");
    korvo_puts("three VBLs\n");
    return vbls;
}
