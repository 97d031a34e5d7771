| Runs two frames cleanly and crashes in the third since its cold reset, at
| that frame's 100th HBL: the handler leaves the stack pointer odd and then
| takes an exception, a double fault that halts the processor. The reset
| clears RAM, so the count starts again with the frame it restarts: in ten
| frames the machine crashes in frames 3, 5, 7 and 9, each time after the
| frame's VBL and 100 HBLs.
        .include "tos_header.i"

        .equ    VBL_COUNT, 0x000800
        .equ    HBL_COUNT, 0x000804

start:
        move.l  #hbl,26*4
        move.l  #vbl,28*4
        move.w  #0x2100,%sr             | HBL (2) and VBL (4) admitted
wait:
        stop    #0x2100
        bra.s   wait

vbl:
        addq.l  #1,VBL_COUNT
        clr.l   HBL_COUNT
        rte

hbl:
        cmpi.l  #3,VBL_COUNT
        bne.s   1f
        addq.l  #1,HBL_COUNT
        cmpi.l  #100,HBL_COUNT
        beq.s   crash
1:      rte

crash:
        link    %a6,#-1                 | the stack pointer is now odd
        trap    #0                      | its frame cannot be stacked, nor the address error's
