/* A word written at an odd address: an address error, whose vector the
 * program leaves without a handler. */
#include "korvo_run.h"

int main(void)
{
    korvo_puts("before\n");
    *(volatile short *)0x2001 = 0x1234;
    korvo_puts("after\n");
    return 0;
}
