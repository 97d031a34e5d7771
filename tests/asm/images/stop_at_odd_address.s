| Halts at once on a STOP at an odd address (no fetch checks the alignment of
| the PC). A word fetched at odd address a takes its high byte from a + 2 and
| its low byte from a - 1, as the memory is laid out word-swapped, so the
| bytes below spell STOP #$2700 from odd_stop on.
        .include "tos_header.i"

start:
        jmp     (odd_stop).l

        .even
odd_stop_less_1:
        .byte   0x72, 0xFF, 0x00, 0x4E, 0xFF, 0x27
        .equ    odd_stop, odd_stop_less_1 + 1
