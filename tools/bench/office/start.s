| Start-up of the office workload, laid out as korvo-bench's runner expects:
| vectors at 0, the result block at 0x400, the entry at 0x1000. It clears
| the bss, runs office_pass the number of times asked for at 0x408 (0: for
| ever), writing each pass's checksum and the passes done, then the status,
| and stops. Every vector but the reset pair leads to a stub that records
| its number and the fault status and stops.

        .equ    CHECKSUM,     0x400
        .equ    PASSES_DONE,  0x404
        .equ    PASSES,       0x408
        .equ    STATUS,       0x40C
        .equ    VECTOR,       0x410
        .equ    DONE,         0x600DC0DE
        .equ    FAULT,        0xBAD0BAD0
        .equ    STACK_TOP,    0x80000

        .section .vectors, "a"
        .long   STACK_TOP
        .long   _start
        .set    n, 2
        .rept   254
        .long   stubs + (n - 2) * 8
        .set    n, n + 1
        .endr

        .section .results, "aw"
        .long   0, 0, 1, 0, 0

        .section .text.start, "ax"
        .globl  _start
_start:
        move.w  #0x2700, %sr
        lea     __bss_start, %a0
        lea     __bss_end, %a1
1:      cmp.l   %a1, %a0
        bcc.s   2f
        clr.l   (%a0)+
        bra.s   1b
2:      jsr     office_pass
        move.l  %d0, CHECKSUM
        addq.l  #1, PASSES_DONE
        move.l  PASSES, %d0
        beq.s   2b
        cmp.l   PASSES_DONE, %d0
        bhi.s   2b
        move.l  #DONE, STATUS
3:      stop    #0x2700
        bra.s   3b

| One stub per vector 2..255, 8 bytes each: its number, then the common end.
        .set    n, 2
stubs:
        .rept   254
        move.w  #n, %d0
        bra.w   fault
        .set    n, n + 1
        .endr
fault:
        move.w  %d0, VECTOR + 2
        move.l  #FAULT, STATUS
4:      stop    #0x2700
        bra.s   4b

        .section .note.GNU-stack, "", %progbits
