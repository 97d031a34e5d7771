| Nested subroutine calls, each with a stack frame of its own: LINK and UNLK
| around JSR and RTS. Position-independent; ends in TRAP #0.
        .text
start:  link    %a6,#-20
        jsr     outer(%pc)
        unlk    %a6
        trap    #0

outer:  link    %a5,#-8
        jsr     inner(%pc)
        unlk    %a5
        rts

inner:  rts
