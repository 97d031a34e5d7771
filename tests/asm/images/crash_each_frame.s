| Runs its first frame cleanly and crashes at every VBL after it: the first
| VBL handler points the vector at the crash, which halts the processor with
| a double fault (an odd stack pointer, then an exception). After each cold
| reset the same happens again, so every frame but the first ends in a crash
| taken right after that frame's VBL.
        .include "tos_header.i"

        .equ    VBL_VECTOR, 28*4

        .include "../../../machine/rom/long_moves.i"

start:
        copylong first_vbl_address, VBL_VECTOR
        andi.w  #0xFBFF,%sr             | mask 3: VBL (4) on, HBL (2) off
wait:
        stop    #0x2300
        jmp     (wait).l

first_vbl:
        copylong crash_address, VBL_VECTOR
        rte

crash:
        link    %a6,#-1                 | the stack pointer is now odd
        trap    #0                      | its frame cannot be stacked, nor the address error's

        .even
first_vbl_address:
        .long   first_vbl
crash_address:
        .long   crash
