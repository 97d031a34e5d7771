/* Calls of every kind, for the call graph: functions called from several
 * places and through a pointer, a recursion, a call into the runtime's
 * assembly, an exit from two calls at once (a longjmp), an RTS used as a
 * jump, TRAP #1 to a handler of the program's own, and a helper inlined
 * from a header. It prints what it computed and how often fib ran. */
#include "korvo_run.h"
#include "vectors_and_lines.h"
#include "calls.h"

#define NOINLINE __attribute__((noinline, noclone))

static volatile unsigned sink;
static unsigned fib_calls, traps;
static void *jump_buffer[5];

/* Neither call is in a tail position: both stay calls at every level. */
NOINLINE unsigned fib(unsigned n)
{
    ++fib_calls;
    if (n < 2)
        return n;
    unsigned r = fib(n - 1);
    r += fib(n - 2);
    sink = r;
    return r;
}

/* A multiplication of longs: a call of __mulsi3 (runtime.S). */
NOINLINE unsigned square(unsigned x)
{
    return x * x;
}

NOINLINE unsigned sum_squares(unsigned n)
{
    unsigned s = 0;
    for (unsigned i = 1; i <= n; ++i)
        s += square(i);
    return s;
}

static unsigned (*volatile through_pointer)(unsigned) = square;

/* thrower leaves middle and itself at once, back into jumper. */
NOINLINE void thrower(void)
{
    sink = 1;
    __builtin_longjmp(jump_buffer, 1);
}

NOINLINE void middle(void)
{
    sink = 2;
    thrower();
    sink = 3;
}

NOINLINE unsigned after_jump(void)
{
    return sum_squares(3);
}

NOINLINE unsigned jumper(void)
{
    if (__builtin_setjmp(jump_buffer))
        return after_jump();
    middle();
    return 0;
}

/* Its first RTS returns to no caller: it jumps to the PEA's label. */
unsigned rts_jump(void);
__asm__("        .text\n"
        "        .globl  rts_jump\n"
        "        .type   rts_jump, @function\n"
        "rts_jump:\n"
        "        pea     1f\n"
        "        rts\n"
        "1:      moveq   #5,%d0\n"
        "        rts\n"
        "        .size   rts_jump, . - rts_jump\n");

__attribute__((interrupt_handler)) static void on_trap(void)
{
    traps += square(2) - 3;
}

int main(void)
{
    vectors[33] = on_trap;
    line("fib(10) ", fib(10));
    line("fib calls ", fib_calls);
    line("squares ", sum_squares(5) + square(3) + through_pointer(7));
    line("jumper ", jumper());
    line("rts_jump ", rts_jump());
    for (int i = 0; i < 4; ++i)
        __asm__ volatile("trap #1");
    line("traps ", traps);
    unsigned m = 0;
    for (unsigned i = 0; i < 8; ++i)
        m = mix(m, i);
    line("mix ", m);
    return 0;
}
