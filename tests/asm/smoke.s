| Proves the build-time assembly path: a few fixed instruction words.
        moveq   #1,%d0
        move.w  #0x1234,%d1
        nop
        rts
