| The header of a small TOS-like test image at 0xFC0000: the first long
| begins with a branch (so the loader takes the image for TOS) and doubles as
| the initial SSP, 0x8000; then the reset address and the base. The code
| starts at offset 0x30 with the label start.
        .text
image_base:
        .long   0x60008000
        .long   start
        .long   image_base
        .fill   0x30-12, 1, 0
