/* The runtime's 64-bit and bit helpers: the checksums of the table in
 * long_long_table.h, then what C leaves undefined and the runtime defines:
 * division by zero (one trap through vector 5 each, whose handler here
 * counts it and returns; the quotient 0 and the remainder the dividend),
 * the most negative number divided by -1, and the leading and trailing
 * zeros of 0. Ends with the number of traps as its exit status. */
#include "korvo_run.h"
#include "long_long_table.h"

int __clzsi2(u32 a);
int __ctzsi2(u32 a);
int __clzdi2(u64 a);
int __ctzdi2(u64 a);

static volatile int traps;

__attribute__((interrupt_handler)) static void on_division_by_zero(void) { ++traps; }

/* The vector table at address 0, as the program sees it. */
extern void (*volatile vectors[256])(void);
__asm__(".globl vectors\n.set vectors, 0");

/* Fed through volatile, so that the compiler calls the runtime. */
static volatile u64 dividend = 0xFEDCBA9876543210ull;
static volatile u64 zero;
static volatile s64 minus_one = -1;
static volatile u32 dividend32 = 0x89ABCDEF;

static void put64(u64 v)
{
    korvo_put_hex((unsigned long)(v >> 32), 8);
    korvo_put_hex((unsigned long)v, 8);
}

/* "what = value, N traps" and the traps counted anew. */
static void say(const char *what, u64 value)
{
    korvo_puts(what);
    korvo_puts(" = ");
    put64(value);
    korvo_puts(", ");
    korvo_put_decimal(traps);
    korvo_puts(traps == 1 ? " trap\n" : " traps\n");
}

int main(void)
{
    u32 sums[GROUPS];
    int total = 0;
    long_long_table(sums);
    for (int i = 0; i < GROUPS; ++i) {
        korvo_puts(long_long_group_names[i]);
        korvo_putc(' ');
        korvo_put_hex(sums[i], 8);
        korvo_putc('\n');
    }

    vectors[5] = on_division_by_zero;
    traps = 0;
    say("unsigned / 0", dividend / zero);
    total += traps, traps = 0;
    say("unsigned % 0", dividend % zero);
    total += traps, traps = 0;
    say("signed / 0", (u64)((s64)dividend / (s64)zero));
    total += traps, traps = 0;
    say("signed % 0", (u64)((s64)dividend % (s64)zero));
    total += traps, traps = 0;
    say("32-bit unsigned / 0", dividend32 / (u32)zero);
    total += traps, traps = 0;
    say("32-bit unsigned % 0", dividend32 % (u32)zero);
    total += traps, traps = 0;
    say("32-bit signed % 0", (u64)(u32)((int)dividend32 % (int)zero));
    total += traps, traps = 0;
    say("-2^63 / -1", (u64)(LONG_LONG_SMALLEST / minus_one));
    say("-2^63 % -1", (u64)(LONG_LONG_SMALLEST % minus_one));
    say("-2^31 / -1", (u32)((int)0x80000000u / (int)minus_one));
    say("clz 0", (u64)__clzsi2((u32)zero) << 32 | (u64)__clzdi2(zero));
    say("ctz 0", (u64)__ctzsi2((u32)zero) << 32 | (u64)__ctzdi2(zero));
    return total;
}
