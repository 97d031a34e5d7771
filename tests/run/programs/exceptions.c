/* Exceptions taken from user mode, each to a handler of the program's own:
 * TRAP #2, whose handler calls a function on the supervisor stack; a
 * division by zero (vector 5); an address error (vector 3), whose long
 * frame the handler drops. main drops to user mode with a stack of its own
 * and the program ends from there, inside main's call. */
#include "korvo_run.h"
#include "vectors_and_lines.h"

#define NOINLINE __attribute__((noinline, noclone))

unsigned traps, divisions, address_errors;
static volatile short halfwords[4];
static char user_stack[1024];

NOINLINE unsigned twice(unsigned x)
{
    return x + x;
}

__attribute__((interrupt_handler)) static void on_trap(void)
{
    traps += twice(1) - 1;
}

__attribute__((interrupt_handler)) static void on_division(void)
{
    ++divisions;
}

/* The long frame holds the access and the instruction above the short
 * one: dropped before the RTE, which goes on after the store. */
void on_address_error(void);
__asm__("        .text\n"
        "        .globl  on_address_error\n"
        "        .type   on_address_error, @function\n"
        "on_address_error:\n"
        "        addq.l  #1, address_errors\n"
        "        addq.l  #8, %sp\n"
        "        rte\n"
        "        .size   on_address_error, . - on_address_error\n");

NOINLINE unsigned divide(unsigned short by)
{
    unsigned r = 1000;
    __asm__ volatile("divu.w %1,%0" : "+d"(r) : "d"(by));
    return r;
}

NOINLINE void store_odd(void)
{
    *(volatile short *)((volatile char *)halfwords + 1) = 1;
}

NOINLINE void in_user_mode(void)
{
    for (int i = 0; i < 3; ++i)
        __asm__ volatile("trap #2");
    divide(0);
    divide(0);
    store_odd();
    line("traps ", traps);
    line("divisions ", divisions);
    line("address errors ", address_errors);
    korvo_exit(0);
}

int main(void)
{
    vectors[34] = on_trap;
    vectors[5] = on_division;
    vectors[3] = on_address_error;
    __asm__ volatile("move.l %0,%%usp\n\tmove.w #0,%%sr" : : "a"(user_stack + sizeof user_stack));
    in_user_mode();
    return 1;
}
