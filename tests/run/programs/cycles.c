/* Work with known costs for the profile and --cycles-between: nops (ten
 * NOPs and an RTS: 56 cycles a call, 11 instructions), count_down (MOVEQ,
 * a hundred DBFs and an RTS: 102 instructions a call), each called five
 * times from main. */
#include "korvo_run.h"

void nops(void);
void count_down(void);

__asm__(
    "        .text\n"
    "        .globl  nops\n"
    "        .type   nops, @function\n"
    "nops:   nop\n"
    "        nop\n"
    "        nop\n"
    "        nop\n"
    "        nop\n"
    "        nop\n"
    "        nop\n"
    "        nop\n"
    "        nop\n"
    "        nop\n"
    "        .globl  nops_end\n"
    "nops_end:\n"
    "        rts\n"
    "        .size   nops, . - nops\n"
    "        .globl  count_down\n"
    "        .type   count_down, @function\n"
    "count_down:\n"
    "        moveq   #99,%d0\n"
    "1:      dbf     %d0,1b\n"
    "        rts\n"
    "        .size   count_down, . - count_down\n");

int main(void)
{
    for (int i = 0; i < 5; ++i) {
        nops();
        count_down();
    }
    return 0;
}
