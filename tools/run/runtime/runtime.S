/* What GCC calls for 32-bit multiplication and division on a 68000, which
 * has only MULU.W/MULS.W and DIVU.W/DIVS.W. (The cross compiler's libgcc is
 * built for the 68020 and uses its BSR.L, which a 68000 takes for an
 * odd branch.) Arguments on the stack, result in d0; d0-d1/a0-a1 may be
 * changed, as GCC's convention allows. */

        .text

/* d0 = a * b, the low 32 bits. */
        .globl  __mulsi3
        .type   __mulsi3, @function
__mulsi3:
        move.w  4(%sp), %d0             /* a.hi */
        mulu.w  10(%sp), %d0            /* a.hi * b.lo */
        move.w  8(%sp), %d1             /* b.hi */
        mulu.w  6(%sp), %d1             /* b.hi * a.lo */
        add.w   %d1, %d0
        swap    %d0
        clr.w   %d0
        move.w  6(%sp), %d1             /* a.lo */
        mulu.w  10(%sp), %d1            /* a.lo * b.lo */
        add.l   %d1, %d0
        rts
        .size   __mulsi3, . - __mulsi3

/* Unsigned division of d0 by d1: quotient in d0, remainder in d1. A
 * divisor below $10000 divides in two DIVU.W steps; a larger one by
 * shifting and subtracting, the dividend shifting out of d0 at the top as
 * the quotient shifts in at the bottom. Division by zero traps as DIVU.W
 * does (vector 5). */
        .type   udivmod, @function
udivmod:
        movem.l %d2-%d3, -(%sp)
        cmp.l   #0xFFFF, %d1
        bhi.s   2f
        move.l  %d0, %d2
        clr.w   %d2
        swap    %d2                     /* 0 : high word of the dividend */
        divu.w  %d1, %d2                /* remainder : high quotient */
        move.w  %d2, %d3
        move.w  %d0, %d2                /* remainder : low word of the dividend */
        divu.w  %d1, %d2                /* remainder : low quotient */
        move.w  %d3, %d0
        swap    %d0
        move.w  %d2, %d0                /* high quotient : low quotient */
        clr.w   %d2
        swap    %d2
        move.l  %d2, %d1
        movem.l (%sp)+, %d2-%d3
        rts
2:      moveq   #0, %d2                 /* remainder */
        moveq   #31, %d3
3:      add.l   %d0, %d0                /* the dividend's top bit into X */
        addx.l  %d2, %d2
        bcs.s   4f                      /* past 32 bits: above any divisor */
        cmp.l   %d1, %d2
        bcs.s   5f
4:      sub.l   %d1, %d2
        addq.l  #1, %d0                 /* a quotient bit */
5:      dbf     %d3, 3b
        move.l  %d2, %d1
        movem.l (%sp)+, %d2-%d3
        rts
        .size   udivmod, . - udivmod

        .globl  __udivsi3
        .type   __udivsi3, @function
__udivsi3:
        move.l  4(%sp), %d0
        move.l  8(%sp), %d1
        bsr.w   udivmod
        rts
        .size   __udivsi3, . - __udivsi3

        .globl  __umodsi3
        .type   __umodsi3, @function
__umodsi3:
        move.l  4(%sp), %d0
        move.l  8(%sp), %d1
        bsr.w   udivmod
        move.l  %d1, %d0
        rts
        .size   __umodsi3, . - __umodsi3

/* Signed: the quotient is negative when the signs differ, the remainder
 * takes the dividend's sign (C's truncating division). */
        .globl  __divsi3
        .type   __divsi3, @function
__divsi3:
        move.l  4(%sp), %d0
        move.l  8(%sp), %d1
        move.l  %d2, -(%sp)
        move.l  %d0, %d2
        eor.l   %d1, %d2                /* the quotient's sign */
        bsr.s   absolutes
        bsr.w   udivmod
        tst.l   %d2
        bpl.s   1f
        neg.l   %d0
1:      move.l  (%sp)+, %d2
        rts
        .size   __divsi3, . - __divsi3

        .globl  __modsi3
        .type   __modsi3, @function
__modsi3:
        move.l  4(%sp), %d0
        move.l  8(%sp), %d1
        move.l  %d2, -(%sp)
        move.l  %d0, %d2                /* the remainder's sign */
        bsr.s   absolutes
        bsr.w   udivmod
        move.l  %d1, %d0
        tst.l   %d2
        bpl.s   1f
        neg.l   %d0
1:      move.l  (%sp)+, %d2
        rts
        .size   __modsi3, . - __modsi3

/* d0 and d1 made positive. */
        .type   absolutes, @function
absolutes:
        tst.l   %d0
        bpl.s   1f
        neg.l   %d0
1:      tst.l   %d1
        bpl.s   2f
        neg.l   %d1
2:      rts
        .size   absolutes, . - absolutes

        .section .note.GNU-stack, "", %progbits
