/* What GCC calls for arithmetic the 68000 has no instruction for: it has
 * only MULU.W/MULS.W and DIVU.W/DIVS.W, and no bit-scan or bit-count. (The
 * cross compiler's libgcc is built for the 68020 and uses its BSR.L, which
 * a 68000 takes for an odd branch.) Arguments on the stack, a long long
 * with its high long first; results in d0, or d0 (high) and d1 (low) for a
 * long long; d0-d1/a0-a1 may be changed, as GCC's convention allows.
 *
 *   32-bit:  __mulsi3 __divsi3 __udivsi3 __modsi3 __umodsi3
 *   64-bit:  __muldi3 __divdi3 __udivdi3 __moddi3 __umoddi3 __udivmoddi4
 *            __ashldi3 __ashrdi3 __lshrdi3 __negdi2 __cmpdi2 __ucmpdi2
 *   bits:    __clzsi2 __ctzsi2 __ffssi2 __popcountsi2 __paritysi2 __clrsbsi2
 *            __clzdi2 __ctzdi2 __ffsdi2 __popcountdi2 __paritydi2 __clrsbdi2
 *
 * A division by zero traps once through vector 5, as DIVU.W by zero does;
 * if a handler returns, the quotient is 0 and the remainder the dividend
 * (so that a == a / b * b + a % b still holds). The quotient of the most
 * negative number by -1 is that number again, its remainder 0, as the
 * two's complement wraps. Shift counts are taken modulo 64; __clz and
 * __ctz of 0 give the width (32 or 64), which GCC's builtins leave
 * undefined. */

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

/* Unsigned division of d0 by d1: quotient in d0, remainder in d1. */
        .type   udivmod, @function
udivmod:
        movem.l %d2-%d3, -(%sp)
        tst.l   %d1
        beq.s   1f
        moveq   #0, %d2
        bsr.s   divlong
        move.l  %d2, %d1
        movem.l (%sp)+, %d2-%d3
        rts
1:      divu.w  %d1, %d2                /* the trap of a division by zero */
        move.l  %d0, %d1
        moveq   #0, %d0
        movem.l (%sp)+, %d2-%d3
        rts
        .size   udivmod, . - udivmod

/* The 64-bit d2:d0 divided by d1, where d2 < d1 (so the quotient fits 32
 * bits): quotient in d0, remainder in d2; d3 changed. A divisor below
 * $10000 divides in two DIVU.W steps, each of the remainder so far and the
 * next word; a larger one by shifting and subtracting, the dividend
 * shifting out of d0 at the top as the quotient shifts in at the bottom. */
        .type   divlong, @function
divlong:
        cmp.l   #0xFFFF, %d1
        bhi.s   2f
        swap    %d0                     /* low : high word of the dividend */
        swap    %d2
        move.w  %d0, %d2                /* remainder : high word */
        divu.w  %d1, %d2                /* remainder : high quotient */
        move.w  %d2, %d0
        swap    %d0                     /* high quotient : low word */
        move.w  %d0, %d2                /* remainder : low word */
        divu.w  %d1, %d2                /* remainder : low quotient */
        move.w  %d2, %d0                /* high quotient : low quotient */
        clr.w   %d2
        swap    %d2
        rts
2:      moveq   #31, %d3
3:      add.l   %d0, %d0                /* the dividend's top bit into X */
        addx.l  %d2, %d2
        bcs.s   4f                      /* past 32 bits: above any divisor */
        cmp.l   %d1, %d2
        bcs.s   5f
4:      sub.l   %d1, %d2
        addq.l  #1, %d0                 /* a quotient bit */
5:      dbf     %d3, 3b
        rts
        .size   divlong, . - divlong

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

/* ---- 64 bits ---- */

/* d0:d1 = a * b, the low 64 bits: a.lo * b.lo in full from four MULU.W,
 * and the low longs of a.hi * b.lo and a.lo * b.hi added to its high long
 * (skipped when both high longs are 0, as for two unsigned longs). */
        .globl  __muldi3
        .type   __muldi3, @function
__muldi3:
        movem.l %d2-%d3, -(%sp)
        /* a's words from the top at 12, 14, 16, 18(sp); b's at 20 to 26 */
        move.w  18(%sp), %d1
        mulu.w  26(%sp), %d1            /* a0 * b0 */
        move.w  16(%sp), %d0
        mulu.w  24(%sp), %d0            /* a1 * b1 */
        move.w  16(%sp), %d2
        mulu.w  26(%sp), %d2            /* a1 * b0 */
        move.w  18(%sp), %d3
        mulu.w  24(%sp), %d3            /* a0 * b1 */
        add.l   %d3, %d2                /* the middle, worth 2^16 */
        bcc.s   1f
        add.l   #0x10000, %d0           /* its carry, worth 2^48 */
1:      swap    %d2
        moveq   #0, %d3
        move.w  %d2, %d3                /* the middle's high word */
        clr.w   %d2                     /* its low word, moved up */
        add.l   %d2, %d1
        addx.l  %d3, %d0
        move.l  12(%sp), %d2
        or.l    20(%sp), %d2
        beq.s   2f
        move.w  12(%sp), %d2
        mulu.w  26(%sp), %d2            /* a3 * b0 */
        move.w  14(%sp), %d3
        mulu.w  24(%sp), %d3            /* a2 * b1 */
        add.w   %d3, %d2
        move.w  16(%sp), %d3
        mulu.w  22(%sp), %d3            /* a1 * b2 */
        add.w   %d3, %d2
        move.w  18(%sp), %d3
        mulu.w  20(%sp), %d3            /* a0 * b3 */
        add.w   %d3, %d2
        swap    %d2                     /* worth 2^48: its low word only */
        clr.w   %d2
        move.w  14(%sp), %d3
        mulu.w  26(%sp), %d3            /* a2 * b0 */
        add.l   %d3, %d2
        move.w  18(%sp), %d3
        mulu.w  22(%sp), %d3            /* a0 * b2 */
        add.l   %d3, %d2
        add.l   %d2, %d0
2:      movem.l (%sp)+, %d2-%d3
        rts
        .size   __muldi3, . - __muldi3

/* Unsigned division of d0:d1 by d2:d3: quotient in d0:d1, remainder in
 * d2:d3; d4-d5 changed. A divisor of 32 bits divides the high long and
 * then the remainder with the low long (divlong); a larger one leaves a
 * quotient of 32 bits, found in 32 steps of shifting and subtracting with
 * a 64-bit remainder. */
        .type   udivmod64, @function
udivmod64:
        tst.l   %d2
        bne.s   2f
        tst.l   %d3
        beq.s   1f
        move.l  %d1, %d4                /* the dividend's low long */
        move.l  %d3, %d1                /* the divisor; remainder d2 = 0 */
        bsr.w   divlong                 /* the high long */
        move.l  %d0, %d5
        move.l  %d4, %d0
        bsr.w   divlong                 /* the remainder and the low long */
        move.l  %d0, %d1
        move.l  %d5, %d0
        move.l  %d2, %d3
        moveq   #0, %d2
        rts
1:      divu.w  %d3, %d4                /* the trap of a division by zero */
        move.l  %d0, %d2
        move.l  %d1, %d3
        moveq   #0, %d0
        moveq   #0, %d1
        rts
        /* Remainder d4:d0 from the dividend's high long; its low long
         * shifts out of d1 at the top as the quotient shifts in. The
         * remainder never passes 64 bits: it stays below the divisor, and
         * below 2^63 until the last step when the divisor is larger. */
2:      moveq   #0, %d4
        moveq   #31, %d5
3:      add.l   %d1, %d1
        addx.l  %d0, %d0
        addx.l  %d4, %d4
        cmp.l   %d2, %d4
        bhi.s   4f
        bcs.s   5f
        cmp.l   %d3, %d0
        bcs.s   5f
4:      sub.l   %d3, %d0
        subx.l  %d2, %d4
        addq.l  #1, %d1                 /* a quotient bit */
5:      dbf     %d5, 3b
        move.l  %d0, %d3
        move.l  %d4, %d2
        moveq   #0, %d0
        rts
        .size   udivmod64, . - udivmod64

/* The arguments of a 64-bit division, a in d0:d1 and b in d2:d3, with
 * d2-d5 saved: 20(sp) holds a when this is called. */
.macro  division_arguments
        movem.l %d2-%d5, -(%sp)
        movem.l 20(%sp), %d0-%d3
.endm

        .globl  __udivdi3
        .type   __udivdi3, @function
__udivdi3:
        division_arguments
        bsr.w   udivmod64
        movem.l (%sp)+, %d2-%d5
        rts
        .size   __udivdi3, . - __udivdi3

        .globl  __umoddi3
        .type   __umoddi3, @function
__umoddi3:
        division_arguments
        bsr.w   udivmod64
        move.l  %d2, %d0
        move.l  %d3, %d1
        movem.l (%sp)+, %d2-%d5
        rts
        .size   __umoddi3, . - __umoddi3

/* unsigned long long __udivmoddi4(a, b, unsigned long long *remainder):
 * the quotient, and the remainder stored unless the pointer is null. */
        .globl  __udivmoddi4
        .type   __udivmoddi4, @function
__udivmoddi4:
        division_arguments
        bsr.w   udivmod64
        move.l  36(%sp), %a0
        move.l  %a0, %d4
        beq.s   1f
        move.l  %d2, (%a0)+
        move.l  %d3, (%a0)
1:      movem.l (%sp)+, %d2-%d5
        rts
        .size   __udivmoddi4, . - __udivmoddi4

/* Signed, as __divsi3 and __modsi3: the quotient is negative when the
 * signs differ, the remainder takes the dividend's sign. The sign is kept
 * in a1. */
        .globl  __divdi3
        .type   __divdi3, @function
__divdi3:
        division_arguments
        move.l  %d0, %d4
        eor.l   %d2, %d4
        move.l  %d4, %a1                /* the quotient's sign */
        bsr.s   absolutes64
        bsr.w   udivmod64
        move.l  %a1, %d4
        bpl.s   1f
        neg.l   %d1
        negx.l  %d0
1:      movem.l (%sp)+, %d2-%d5
        rts
        .size   __divdi3, . - __divdi3

        .globl  __moddi3
        .type   __moddi3, @function
__moddi3:
        division_arguments
        move.l  %d0, %a1                /* the remainder's sign */
        bsr.s   absolutes64
        bsr.w   udivmod64
        move.l  %d2, %d0
        move.l  %d3, %d1
        move.l  %a1, %d4
        bpl.s   1f
        neg.l   %d1
        negx.l  %d0
1:      movem.l (%sp)+, %d2-%d5
        rts
        .size   __moddi3, . - __moddi3

/* d0:d1 and d2:d3 made positive. */
        .type   absolutes64, @function
absolutes64:
        tst.l   %d0
        bpl.s   1f
        neg.l   %d1
        negx.l  %d0
1:      tst.l   %d2
        bpl.s   2f
        neg.l   %d3
        negx.l  %d2
2:      rts
        .size   absolutes64, . - absolutes64

/* Shifts of a (at 4(sp)) by n (at 12(sp), modulo 64) into d0:d1. From 32
 * on, one long moves into the other; below, each long shifts and takes
 * the bits the other shifts out, a shift by 32 - n, which for n = 0 gives
 * 0 as a register's count is taken modulo 64. */
.macro  shift_arguments                 /* a in d0:d1, d2 = n - 32, C below 32 */
        movem.l 4(%sp), %d0-%d1
        move.l  %d2, -(%sp)
        moveq   #63, %d2
        and.l   16(%sp), %d2
        sub.w   #32, %d2
.endm

/* Below 32, with d2 = n - 32: the long \to shifts by n with \to_shift and
 * takes the bits that \from loses (\from shifted by 32 - n with \across),
 * then \from shifts by n with \from_shift. */
.macro  shift_below_32 from, to, across, to_shift, from_shift
        neg.w   %d2                     /* 32 - n */
        move.l  \from, %a0
        \across  %d2, \from
        neg.w   %d2
        add.w   #32, %d2                /* n */
        \to_shift  %d2, \to
        or.l    \from, \to
        move.l  %a0, \from
        \from_shift  %d2, \from
        move.l  (%sp)+, %d2
        rts
.endm

        .globl  __ashldi3
        .type   __ashldi3, @function
__ashldi3:
        shift_arguments
        bcs.s   1f
        lsl.l   %d2, %d1
        move.l  %d1, %d0
        moveq   #0, %d1
        move.l  (%sp)+, %d2
        rts
1:      shift_below_32 %d1, %d0, lsr.l, lsl.l, lsl.l
        .size   __ashldi3, . - __ashldi3

        .globl  __lshrdi3
        .type   __lshrdi3, @function
__lshrdi3:
        shift_arguments
        bcs.s   1f
        lsr.l   %d2, %d0
        move.l  %d0, %d1
        moveq   #0, %d0
        move.l  (%sp)+, %d2
        rts
1:      shift_below_32 %d0, %d1, lsl.l, lsr.l, lsr.l
        .size   __lshrdi3, . - __lshrdi3

        .globl  __ashrdi3
        .type   __ashrdi3, @function
__ashrdi3:
        shift_arguments
        bcs.s   1f
        move.l  %d0, %d1
        asr.l   %d2, %d1
        add.l   %d0, %d0
        subx.l  %d0, %d0                /* the sign in every bit */
        move.l  (%sp)+, %d2
        rts
1:      shift_below_32 %d0, %d1, lsl.l, lsr.l, asr.l
        .size   __ashrdi3, . - __ashrdi3

        .globl  __negdi2
        .type   __negdi2, @function
__negdi2:
        movem.l 4(%sp), %d0-%d1
        neg.l   %d1
        negx.l  %d0
        rts
        .size   __negdi2, . - __negdi2

/* int __cmpdi2(a, b) and __ucmpdi2(a, b): 0 when a < b, 1 when equal,
 * 2 when a > b. */
        .globl  __cmpdi2
        .type   __cmpdi2, @function
__cmpdi2:
        moveq   #1, %d0
        move.l  4(%sp), %d1
        cmp.l   12(%sp), %d1            /* the high longs, signed */
        blt.s   2f
        bgt.s   3f
        bra.s   1f
        .size   __cmpdi2, . - __cmpdi2

        .globl  __ucmpdi2
        .type   __ucmpdi2, @function
__ucmpdi2:
        moveq   #1, %d0
        move.l  4(%sp), %d1
        cmp.l   12(%sp), %d1
        bcs.s   2f
        bhi.s   3f
1:      move.l  8(%sp), %d1
        cmp.l   16(%sp), %d1            /* the low longs, unsigned */
        bcs.s   2f
        bhi.s   3f
        rts
2:      moveq   #0, %d0
        rts
3:      moveq   #2, %d0
        rts
        .size   __ucmpdi2, . - __ucmpdi2

/* ---- bits ---- */

/* d0 = the leading zeros of d1 (32 for 0); d1 changed. Halves and a byte
 * are skipped at once, then at most seven single bits. */
        .type   clz32, @function
clz32:
        moveq   #32, %d0
        tst.l   %d1
        beq.s   9f
        moveq   #0, %d0
        cmp.l   #0xFFFF, %d1
        bhi.s   1f
        swap    %d1
        moveq   #16, %d0
1:      cmp.l   #0xFFFFFF, %d1
        bhi.s   2f
        lsl.l   #8, %d1
        addq.l  #8, %d0
2:      tst.l   %d1
        bmi.s   9f
3:      addq.l  #1, %d0
        add.l   %d1, %d1
        bpl.s   3b
9:      rts
        .size   clz32, . - clz32

/* d0 = the trailing zeros of d1 (32 for 0); d1 changed. */
        .type   ctz32, @function
ctz32:
        moveq   #32, %d0
        tst.l   %d1
        beq.s   9f
        moveq   #0, %d0
        tst.w   %d1
        bne.s   1f
        swap    %d1
        moveq   #16, %d0
1:      tst.b   %d1
        bne.s   2f
        lsr.l   #8, %d1
        addq.l  #8, %d0
2:      lsr.l   #1, %d1
        bcs.s   9f
        addq.l  #1, %d0
        bra.s   2b
9:      rts
        .size   ctz32, . - ctz32

/* d0 = the bits set in d1; d1 changed. Counts of 2, 4 and 8 bits side
 * by side, then the four bytes added. */
        .type   popcount32, @function
popcount32:
        move.l  %d1, %d0
        lsr.l   #1, %d0
        and.l   #0x55555555, %d0
        sub.l   %d0, %d1                /* sixteen counts of 2 bits */
        move.l  %d1, %d0
        lsr.l   #2, %d0
        and.l   #0x33333333, %d0
        and.l   #0x33333333, %d1
        add.l   %d1, %d0                /* eight counts of 4 bits */
        move.l  %d0, %d1
        lsr.l   #4, %d1
        add.l   %d1, %d0
        and.l   #0x0F0F0F0F, %d0        /* four counts of a byte */
        move.l  %d0, %d1
        swap    %d1
        add.w   %d1, %d0                /* two */
        move.w  %d0, %d1
        lsr.w   #8, %d1
        add.b   %d1, %d0                /* one */
        moveq   #63, %d1
        and.l   %d1, %d0
        rts
        .size   popcount32, . - popcount32

        .globl  __clzsi2
        .type   __clzsi2, @function
__clzsi2:
        move.l  4(%sp), %d1
        bra.w   clz32
        .size   __clzsi2, . - __clzsi2

        .globl  __ctzsi2
        .type   __ctzsi2, @function
__ctzsi2:
        move.l  4(%sp), %d1
        bra.w   ctz32
        .size   __ctzsi2, . - __ctzsi2

/* The trailing zeros plus 1, or 0 for 0. */
        .globl  __ffssi2
        .type   __ffssi2, @function
__ffssi2:
        moveq   #0, %d0
        move.l  4(%sp), %d1
        beq.s   1f
        bsr.w   ctz32
        addq.l  #1, %d0
1:      rts
        .size   __ffssi2, . - __ffssi2

        .globl  __popcountsi2
        .type   __popcountsi2, @function
__popcountsi2:
        move.l  4(%sp), %d1
        bra.w   popcount32
        .size   __popcountsi2, . - __popcountsi2

        .globl  __paritysi2
        .type   __paritysi2, @function
__paritysi2:
        move.l  4(%sp), %d1
        bsr.w   popcount32
        moveq   #1, %d1
        and.l   %d1, %d0
        rts
        .size   __paritysi2, . - __paritysi2

/* The bits below the sign bit that equal it: the leading zeros of a with
 * its sign taken out, less one. */
        .globl  __clrsbsi2
        .type   __clrsbsi2, @function
__clrsbsi2:
        move.l  4(%sp), %d1
        bpl.s   1f
        not.l   %d1
1:      bsr.w   clz32
        subq.l  #1, %d0
        rts
        .size   __clrsbsi2, . - __clrsbsi2

        .globl  __clzdi2
        .type   __clzdi2, @function
__clzdi2:
        move.l  4(%sp), %d1
        bne.w   clz32
        move.l  8(%sp), %d1
        bsr.w   clz32
        add.l   #32, %d0
        rts
        .size   __clzdi2, . - __clzdi2

        .globl  __ctzdi2
        .type   __ctzdi2, @function
__ctzdi2:
        move.l  8(%sp), %d1
        bne.w   ctz32
        move.l  4(%sp), %d1
        bsr.w   ctz32
        add.l   #32, %d0
        rts
        .size   __ctzdi2, . - __ctzdi2

        .globl  __ffsdi2
        .type   __ffsdi2, @function
__ffsdi2:
        move.l  8(%sp), %d1
        beq.s   1f
        bsr.w   ctz32
        addq.l  #1, %d0
        rts
1:      moveq   #0, %d0
        move.l  4(%sp), %d1
        beq.s   2f
        bsr.w   ctz32
        add.l   #33, %d0
2:      rts
        .size   __ffsdi2, . - __ffsdi2

        .globl  __popcountdi2
        .type   __popcountdi2, @function
__popcountdi2:
        move.l  4(%sp), %d1
        bsr.w   popcount32
        move.l  %d0, %a0
        move.l  8(%sp), %d1
        bsr.w   popcount32
        add.l   %a0, %d0
        rts
        .size   __popcountdi2, . - __popcountdi2

        .globl  __paritydi2
        .type   __paritydi2, @function
__paritydi2:
        move.l  4(%sp), %d1
        move.l  8(%sp), %d0
        eor.l   %d0, %d1
        bsr.w   popcount32
        moveq   #1, %d1
        and.l   %d1, %d0
        rts
        .size   __paritydi2, . - __paritydi2

        .globl  __clrsbdi2
        .type   __clrsbdi2, @function
__clrsbdi2:
        movem.l 4(%sp), %d0-%d1
        tst.l   %d0
        bpl.s   1f
        not.l   %d0
        not.l   %d1
1:      tst.l   %d0
        beq.s   2f
        move.l  %d0, %d1
        bsr.w   clz32
        subq.l  #1, %d0
        rts
2:      bsr.w   clz32
        add.l   #31, %d0
        rts
        .size   __clrsbdi2, . - __clrsbdi2

        .section .note.GNU-stack, "", %progbits
