| A loop over the instruction families the core has so far: MOVE.B in its
| addressing forms, the line-0 immediates and bit operations, MOVEP, JSR,
| LINK, UNLK, RTS and NOP. Position-independent and endless; the bench runs
| it for a number of frames. On entry A0 points at 64 bytes of data, A1 at
| 16 bytes for MOVEP, D0 is 0 and A6 is the user stack; it runs in user mode.
        .text
loop:   move.b  %d1,%d2
        move.b  (%a0),%d3
        move.b  %d3,1(%a0)
        move.b  (%a0)+,%d4
        move.b  %d4,-(%a0)
        move.b  #0x12,%d5
        move.b  2(%a0,%d0.w),%d1
        move.b  %d1,0x7000.w
        move.b  0x7001.w,%d2
        move.b  %d2,0x7002.l
        ori.b   #0x01,%d1
        andi.w  #0x7FFF,%d2
        addi.l  #0x1234,%d3
        subi.w  #1,(%a0)
        eori.b  #0x55,4(%a0)
        cmpi.l  #0,%d4
        addi.w  #3,6(%a0)
        ori.l   #0x10001,8(%a0)
        btst    #3,%d1
        bset    %d1,12(%a0)
        bclr    #2,13(%a0)
        bchg    %d2,%d3
        movep.w %d1,0(%a1)
        movep.l 0(%a1),%d5
        jsr     sub(%pc)
        nop
        jmp     loop(%pc)

sub:    link    %a5,#-8
        move.b  %d1,-1(%a5)
        move.b  -2(%a5),%d2
        unlk    %a5
        rts
