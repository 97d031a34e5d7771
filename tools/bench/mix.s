| A loop over the instruction families the core has so far: MOVE in its
| sizes and addressing forms, the line-0 immediates and bit operations,
| MOVEP, JSR, LINK, UNLK, RTS and NOP, the ALU of lines B to D, EXG and the
| shifts. Position-independent and endless; the bench runs it for a number
| of frames and counts its passes in the long at $7010. On entry A0 points
| at 64 bytes of data, A1 at 16 bytes for MOVEP, D0 is 0 and A6 is the user
| stack; it runs in user mode. Every pass takes the same cycles.
        .text
loop:   addi.l  #1,0x7010.w
        move.b  %d1,%d2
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
        bchg    #5,%d3
        movep.w %d1,0(%a1)
        movep.l 0(%a1),%d5
        jsr     sub(%pc)
        move.w  %d1,%d6
        move.l  (%a0),%d7
        move.l  %d7,16(%a0)
        move.w  4(%a0),20(%a0)
        movea.l %a0,%a2
        move.l  (%a2)+,24(%a0)
        add.w   %d1,%d6
        add.l   8(%a0),%d7
        and.b   %d1,(%a0)
        cmp.l   %d7,%d3
        eor.w   %d6,22(%a0)
        mulu.w  #0x0101,%d6
        exg     %d6,%d7
        lsl.l   #2,%d7
        asr.w   #1,%d6
        nop
        jmp     loop(%pc)

sub:    link    %a5,#-8
        move.b  %d1,-1(%a5)
        move.b  -2(%a5),%d2
        unlk    %a5
        rts
