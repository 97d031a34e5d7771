/* Lowers the interrupt mask and waits: on the ST the first VBL (level 4)
 * comes, whose vector the program leaves without a handler. */
#include "korvo_run.h"

int main(void)
{
    __asm__ volatile("move.w #0x2300,%sr");
    for (;;)
        __asm__ volatile("stop #0x2300");
    return 0;
}
