| Long moves a byte at a time, for programs written with MOVE.B alone (no
| MOVE.L): included by the built-in ROM and by test images.

| Copies a long from ROM to RAM a byte at a time.
        .macro  copylong from, to
        move.b  (\from).l,(\to).l
        move.b  (\from+1).l,(\to+1).l
        move.b  (\from+2).l,(\to+2).l
        move.b  (\from+3).l,(\to+3).l
        .endm

| Stores a constant long into RAM a byte at a time.
        .macro  setlong value, to
        move.b  #((\value)>>24)&0xFF,(\to).l
        move.b  #((\value)>>16)&0xFF,(\to+1).l
        move.b  #((\value)>>8)&0xFF,(\to+2).l
        move.b  #(\value)&0xFF,(\to+3).l
        .endm
