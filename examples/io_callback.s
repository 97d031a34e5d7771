| The program of io_callback.cpp: prints a line through the device's
| console register, starts its timer, and sleeps in STOP until the timer's
| interrupt handler has counted ten ticks; then stops the timer and STOPs
| with every interrupt masked.

        .equ    CONSOLE, 0xFF0001       | byte, write: a character out
        .equ    TIMER,   0xFF0002       | word, write: ticks every so many cycles (0: off)
        .equ    STATUS,  0xFF0004       | word, read: 1 when a tick is pending; reading acknowledges it

        .long   0x10000                 | initial SSP
        .long   start                   | initial PC
        .org    0x100                   | vector 64: the device's interrupt
        .long   tick

        .org    0x400
start:  lea     message,%a0
print:  move.b  (%a0)+,%d0
        beq.s   printed
        move.b  %d0,CONSOLE
        bra.s   print
printed:
        moveq   #0,%d7                  | ticks counted
        move.w  #2000,TIMER
wait:   stop    #0x2300                 | sleep; levels 4 to 7 wake it
        cmp.w   #10,%d7
        bne.s   wait
        move.w  #0,TIMER
        stop    #0x2700                 | done

| Level 5, vector 64.
tick:   tst.w   STATUS                  | acknowledge the tick
        addq.w  #1,%d7
        rte

message:
        .asciz  "hello from the 68000\n"
