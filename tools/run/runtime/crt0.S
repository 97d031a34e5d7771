/* Start-up of a C program under korvo-run: bss cleared, main() called,
 * its result written to the console port's exit byte. The processor starts
 * here in supervisor mode with SR $2700 and the stack at the top of RAM. */
#ifndef KORVO_CONSOLE
#define KORVO_CONSOLE 0xF00000
#endif

        .section .text.start, "ax"
        .globl  _start
        .type   _start, @function
_start:
        lea     __bss_start, %a0
        lea     __bss_end, %a1
1:      cmp.l   %a1, %a0
        bcc.s   2f
        clr.l   (%a0)+
        bra.s   1b
2:      clr.l   -(%sp)                  /* argv */
        clr.l   -(%sp)                  /* argc */
        jsr     main
        addq.l  #8, %sp
        move.b  %d0, KORVO_CONSOLE + 1  /* exit status */
3:      stop    #0x2700                 /* without a console port */
        bra.s   3b
        .size   _start, . - _start

        .section .note.GNU-stack, "", %progbits
