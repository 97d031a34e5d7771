| KorvoDefault.ROM: the machine's built-in ROM, used when no TOS image is
| given. It shows the machine at work: it sets up its stack and exception
| vectors, resets the chips with RESET, points the video base at its screen,
| counts VBL and HBL interrupts in RAM, writes the frame count into screen
| memory at each VBL and waits for interrupts with STOP.
|
| It is written with a small set of instructions only (MOVE.B, the
| immediate operations, JMP, UNLK, MOVE USP, RTE, STOP, RESET): no branches,
| no MOVE.W or MOVE.L. The host reads its counters at the addresses below;
| machine/builtin_rom.h holds the same addresses.

        .equ    VBL_COUNT, 0x000800     | long: VBL interrupts taken
        .equ    HBL_COUNT, 0x000804     | long: HBL interrupts taken
        .equ    LOOP_COUNT, 0x000808    | long: passes of the main loop
        .equ    FAULT, 0x00080C         | byte: vector of an unexpected exception, 0 for none
        .equ    STACK_TOP, 0x008000
        .equ    SCREEN, 0x078000        | the video base, as on a 512 KB machine

        .equ    VIDEO_BASE_HIGH, 0xFF8201
        .equ    VIDEO_BASE_MID, 0xFF8203
        .equ    PALETTE_0, 0xFF8240

        .include "long_moves.i"

        .text
| The TOS header: branch over it, version, reset address, base address,
| end of the RAM the ROM uses, default shell, GEM parameters, date, PAL
| configuration, DOS date and four unused pointers.
rom_start:
        bra.s   start
        .word   0x0100
        .long   start
        .long   rom_start
        .long   STACK_TOP
        .long   start
        .long   0
        .long   0x01012025
        .word   0x0001
        .word   0x5A21
        .long   0, 0, 0, 0

start:
| A6 is 0 after a reset, so UNLK A6 loads A6 with the long at address 0,
| which first receives the stack's address; MOVE USP then hands it to A7.
        setlong STACK_TOP, 0
        unlk    %a6
        move.l  %a6,%usp
        move.l  %usp,%sp

        reset

        move.b  #(SCREEN>>16)&0xFF,(VIDEO_BASE_HIGH).l
        move.b  #(SCREEN>>8)&0xFF,(VIDEO_BASE_MID).l
        move.b  #0x07,(PALETTE_0).l
        move.b  #0x77,(PALETTE_0+1).l

        andi.l  #0,(VBL_COUNT).l
        andi.l  #0,(HBL_COUNT).l
        andi.l  #0,(LOOP_COUNT).l
        andi.b  #0,(FAULT).l

        copylong vectors+0, 2*4
        copylong vectors+4, 3*4
        copylong vectors+8, 4*4
        copylong vectors+12, 8*4
        copylong vectors+16, 10*4
        copylong vectors+20, 11*4
        copylong vectors+24, 24*4
        copylong vectors+28, 26*4
        copylong vectors+32, 28*4

        andi.w  #0xF8FF,%sr             | interrupts on
main_loop:
        stop    #0x2100                 | wait for HBL or VBL
        addi.l  #1,(LOOP_COUNT).l
        jmp     (main_loop).l

vbl:
        addi.l  #1,(VBL_COUNT).l
        move.b  (VBL_COUNT+3).l,(SCREEN).l
        rte

hbl:
        addi.l  #1,(HBL_COUNT).l
        rte

| An exception the ROM does not expect: its vector goes to FAULT and the
| processor stops for good.
        .macro  fault vector
fault_\vector:
        move.b  #\vector,(FAULT).l
        jmp     (stopped).l
        .endm

        fault   2
        fault   3
        fault   4
        fault   8
        fault   10
        fault   11
        fault   24

stopped:
        stop    #0x2700
        jmp     (stopped).l

        .even
vectors:
        .long   fault_2, fault_3, fault_4, fault_8, fault_10, fault_11, fault_24
        .long   hbl, vbl
