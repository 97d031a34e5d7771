| Keeps the machine busy without ever stopping: a main loop of mixed
| instructions (counts that leave 2 over the 4-cycle grid, a pairing of
| EXG with an indexed MOVE, a taken short branch after a rounded count,
| MULU, DIVU, MOVEM, a read-modify-write) writes screen memory and the
| palette, while HBL and VBL handlers, admitted from the start, count and
| write the Shifter's registers too. Every instruction's cycles, and the
| moment each interrupt cuts into the loop, show in the cycle stamps of
| the raster events.
        .include "tos_header.i"

        .equ    SCREEN, 0x078000
        .equ    PALETTE, 0xFF8240
        .equ    HBL_COUNT, 0x000800
        .equ    VBL_COUNT, 0x000804

start:
        move.l  #hbl,26*4
        move.l  #vbl,28*4
        clr.l   HBL_COUNT
        clr.l   VBL_COUNT
        lea     SCREEN,%a0
        lea     table(%pc),%a1
        moveq   #0,%d7
        move.w  #0x2100,%sr             | HBL (2) and VBL (4) admitted
loop:
        moveq   #15,%d0
1:      move.w  %d0,(%a0)+              | screen memory
        exg     %d1,%d2                 | 6 cycles: sets the pairing credit
        move.b  0(%a1,%d0.w),%d3        | indexed: spends it
        add.w   %d3,%d7
        lsl.w   #1,%d3                  | 8: a count on the grid
        cmp.w   %d3,%d7                 | 6: leaves 2 over the grid
        bcs.s   2f                      | a taken short branch gives it back
        mulu    %d0,%d7
2:      dbf     %d0,1b
        move.w  %d7,PALETTE             | the palette, in the middle of a line
        movem.l %d0-%d3,-(%a7)
        movem.l (%a7)+,%d0-%d3
        addq.w  #1,0x0808               | read-modify-write in RAM
        moveq   #7,%d4
        divu    %d4,%d7
        cmpa.l  #SCREEN+0x7000,%a0
        bcs.s   loop
        lea     SCREEN,%a0
        bra.s   loop

hbl:
        addq.l  #1,HBL_COUNT
        move.w  HBL_COUNT+2,PALETTE+2
        rte

vbl:
        addq.l  #1,VBL_COUNT
        move.b  VBL_COUNT+3,SCREEN+0x7F00
        rte

table:
        .byte   1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 121, 98, 219, 61
