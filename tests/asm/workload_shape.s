| The CPU workload's layout in miniature, for the tests of the workload
| runner: the reset vectors, a stub for every other vector that records its
| number and the fault status and stops, the result block at 0x400 and, from
| 0x1000, one entry for each way a run can end. A test points the reset PC
| at the entry it wants.
        .equ    CHECKSUM,     0x400
        .equ    PASSES_DONE,  0x404
        .equ    STATUS,       0x40C
        .equ    VECTOR,       0x410

        .text
        .long   0x00080000              | reset SSP
        .long   finish                  | reset PC
        .set    vec, 2
        .rept   254
        .long   stubs + (vec - 2) * 10
        .set    vec, vec + 1
        .endr

        .org    0x400                   | result block
        .long   0                       | checksum
        .long   0                       | passes done
        .long   1                       | passes to run
        .long   0                       | status
        .long   0                       | vector

        .org    0x1000
finish:                                 | one pass with the workload's checksum
        ori.l   #0x7ADAF0CB,(CHECKSUM).w
        ori.l   #1,(PASSES_DONE).w
        ori.l   #0x600DC0DE,(STATUS).w
        stop    #0x2700

        .org    0x1100
illegal:
        nop
        illegal

        .org    0x1200
odd_word:                               | a word write to an odd address
        nop
        ori.w   #0,(0x3001).w

        .org    0x1300
endless:
        jmp     (endless).w

        .org    0x1400
no_status:                              | stops before any result
        stop    #0x2700

        .org    0x1500
stubs:
        .set    vec, 2
        .rept   254
        ori.w   #vec,(VECTOR+2).w       | 6 bytes
        jmp     (fault).w               | 4 bytes
        .set    vec, vec + 1
        .endr
fault:
        ori.l   #0xBAD0BAD0,(STATUS).w
        stop    #0x2700
