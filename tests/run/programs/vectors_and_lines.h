/* What calls.c and exceptions.c share: the vector table at address 0, as
 * the program sees it, and a line of output of a name and a number. */
#include "korvo_run.h"

extern void (*volatile vectors[256])(void);
__asm__(".globl vectors\n.set vectors, 0");

static void line(const char *name, unsigned value)
{
    korvo_puts(name);
    korvo_put_decimal((long)value);
    korvo_putc('\n');
}
