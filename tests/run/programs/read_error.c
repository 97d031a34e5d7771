/* A word read at an odd address, in a function of its own: an address
 * error on a read, whose vector the program leaves without a handler. */
#include "korvo_run.h"

__attribute__((noinline)) int peek(const volatile short *p)
{
    return *p;
}

int main(void)
{
    korvo_puts("peeking\n");
    return peek((const volatile short *)0x2001);
}
