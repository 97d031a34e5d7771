| A mix of what the observers must see without changing it: loops, memory
| in every size, MOVEM, the tests' recording I/O region (which may charge
| wait states), a read-modify-write, a store into the next instruction, two
| exceptions taken and returned from, an interrupt window and a final STOP.
| Position-independent; data at 0x3000, the stack where the test puts it;
| the test points vectors 5 and 33 and the interrupt's at an RTE.
        .text
start:  move.w  #0x2300,%sr             | admits interrupts above level 3
        lea     0x3000,%a0
        moveq   #20,%d0
1:      move.l  %d0,(%a0)+
        move.w  %d0,-(%a7)
        move.b  (%a7),%d1
        addq.l  #2,%a7
        dbf     %d0,1b
        movem.l %d0-%d7/%a0-%a2,-(%a7)
        movem.l (%a7)+,%d0-%d7/%a0-%a2
        move.w  0xFF8000,%d2            | I/O word read
        move.l  %d2,0xFF8010            | I/O long write: two words 4 cycles apart
        move.b  %d2,0xFF8021
        move.l  0xFF8030,%d4            | I/O long read
        tas     0x3100
        lea     2f(%pc),%a1
        move.w  #0x7401,(%a1)           | into the next instruction: prefetched already
2:      moveq   #5,%d2
        trap    #1
        moveq   #0,%d3
        divu    %d3,%d2                 | zero divide
        mulu    %d2,%d2
        moveq   #100,%d5
3:      subq.w  #1,%d5                  | the test's interrupt falls in here
        bne.s   3b
        stop    #0x2700
