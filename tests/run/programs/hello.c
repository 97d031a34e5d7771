/* Prints a greeting and the results of the runtime's 32-bit arithmetic,
 * then ends with status 7. */
#include "korvo_run.h"

/* Kept out of line and fed through volatile, so that the compiler calls
 * the runtime instead of folding the arithmetic. */
static volatile long operands[] = {1000000, 7, -1000000, 7, 123456789, 100000, -5, 3};

int main(void)
{
    korvo_puts("hello, world\n");
    for (int i = 0; i < 8; i += 2) {
        const long a = operands[i], b = operands[i + 1];
        korvo_put_decimal(a * b);
        korvo_putc(' ');
        korvo_put_decimal(a / b);
        korvo_putc(' ');
        korvo_put_decimal(a % b);
        korvo_putc(' ');
        korvo_put_decimal((long)((unsigned long)a / (unsigned long)b));
        korvo_putc('\n');
    }
    korvo_put_hex(0xC0FFEEul, 8);
    korvo_putc('\n');
    return 7;
}
