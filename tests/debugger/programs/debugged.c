/* The program the GDB tests debug (built with -O0 -g): calls through
 * LINK/UNLK frames three deep, a loop over source lines, a global that a
 * watchpoint sees change in the middle of a line, locals that GDB sets,
 * some output and an exit status, and a loop that runs until GDB
 * interrupts it when `spin` is set. The line numbers are the tests'
 * landmarks: keep them. */
#include "korvo_run.h"

int counter;
int last;
int total;
volatile int spin;

static int add(int a, int b)
{
    int sum = a + b;
    return sum;
}

static int scale(int x)
{
    int doubled = add(x, x);
    return doubled + 1;
}

int main(void)
{
    int value = 3;
    int i;

    for (i = 0; i < 4; i++) {
        total += scale(value);
        counter = counter + 1, last = i;
    }
    korvo_puts("total ");
    korvo_put_decimal(total);
    korvo_putc('\n');
    while (spin)
        last++;
    return total;
}
