/* TRAP #3, whose vector the program leaves without a handler. */
#include "korvo_run.h"

int main(void)
{
    korvo_puts("trap\n");
    __asm__ volatile("trap #3");
    return 0;
}
