| Halts at once on a bus error whose handler lies where nothing can be
| fetched: the vector points past RAM and ROM, and a read of the Blitter's
| page raises the bus error.
        .include "tos_header.i"

start:
        move.l  #0xE00000,8.w
        tst.b   0xFF8A00
