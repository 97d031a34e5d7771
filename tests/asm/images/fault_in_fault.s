| Halts at once with a bus error while stacking the frame of another: the
| supervisor stack points into the Blitter's page, where every access is a
| bus error, so the ILLEGAL's frame faults and so does the bus error's own.
        .include "tos_header.i"

start:
        movea.l #0xFF8A00,%sp
        illegal
