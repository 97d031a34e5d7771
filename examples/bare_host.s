| The program of bare_host.cpp: the Fibonacci numbers up to F(46), the
| largest that fits 31 bits, then STOP with every interrupt masked.
| Linked at address 0: the reset vector comes first.

        .long   0x10000                 | initial SSP: the top of the 64 KB of RAM
        .long   start                   | initial PC

        .org    0x400
start:  moveq   #0,%d0                  | F(0)
        moveq   #1,%d1                  | F(1)
        move.w  #45,%d7                 | 46 steps
step:   move.l  %d1,%d2
        add.l   %d0,%d1                 | D1 = F(n + 2)
        move.l  %d2,%d0                 | D0 = F(n + 1)
        dbf     %d7,step
        lea     result,%a0
        move.l  %d0,(%a0)               | F(46) in memory too
        stop    #0x2700                 | the rest of the run passes stopped

        .even
result: .long   0
