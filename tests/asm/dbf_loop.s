| A counted loop as compiled code writes it: DBF closes it, a taken BNE.S
| inside it follows a SUBQ to memory whose count leaves 2 over. The caller
| points A0 at zeroed words; the loop runs D0 = 9, so ten passes.
        .text
start:  moveq   #9,%d0
        moveq   #0,%d1
loop:   addq.w  #1,%d1
        subq.w  #1,-(%a0)
        bne.s   1f
        nop
1:      dbf     %d0,loop
