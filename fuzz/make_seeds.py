#!/usr/bin/env python3
"""Writes the seed corpora of the core fuzzer, the ROM/option fuzzer, the GDB
packet fuzzer, the disassembler fuzzer and the korvo-run fuzzer.

A core seed is a small machine in the fuzzer's input format (see the head of
core_fuzzer.cpp): RAM at 0 with a vector table, a callback record over the
I/O area, a 68000 program at 0x1000, and a series of slices. A ROM/option
seed is a mode byte and a command line or a TOS-like image. A GDB packet
seed is a flags byte and what GDB sends in a session. A disassembler seed
is 68000 code, read as the buffer to decode (its first four bytes also give
the address). A korvo-run seed is a mode byte and a command line or an ELF
file made here (the committed seeds hello-elf and cycles-elf are test
programs built by the tests, stripped of their debugging information, and
calls-elf and calls-compressed-elf one stripped of all of it but its line
information, plain and compressed; they are not written again). Run it again after changing a format; the seeds
are committed. (The vector-file seeds are
the first tests of sample files, cut with korvo-conformance --write-sample.)
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "core-fuzzer")
ROM_OUT = os.path.join(HERE, "corpus", "rom-options-fuzzer")
GDB_OUT = os.path.join(HERE, "corpus", "gdb-packet-fuzzer")
DISASSEMBLER_OUT = os.path.join(HERE, "corpus", "disassembler-fuzzer")
RUN_OUT = os.path.join(HERE, "corpus", "run-fuzzer")

# Record kinds and list bits.
DIRECT, READ_ONLY, CALLBACK = 0, 1, 2
FETCH, RB, RW, WB, WW, SUPER, USER = 1, 2, 4, 8, 16, 32, 64
DATA = RB | RW | WB | WW

# Where the exception handlers live.
RTE_AT = 0x500       # traps, trace, interrupts
RESTART_AT = 0x510   # bus and address errors, illegal opcodes: back to the program
MAIN = 0x1000


def words(*ws):
    return b"".join(struct.pack(">H", w & 0xFFFF) for w in ws)


def jmp(address):
    return words(0x4EF9, address >> 16, address)


def dbf_loop(body, counter_reg=4, count=5):
    """MOVEQ #count,Dn, then body in a DBF Dn loop, then a jump back."""
    code = words(0x7000 | (counter_reg << 9) | count) + body
    dbf_at = MAIN + len(code)
    loop_start = MAIN + 2
    code += words(0x51C8 | counter_reg, loop_start - (dbf_at + 2))
    return code + jmp(MAIN)


def ram_image(program, extra=()):
    """Vector table, handlers and the program, as the bytes of RAM from 0."""
    mem = bytearray(MAIN + len(program))
    struct.pack_into(">I", mem, 0, 0x8000)  # reset SSP
    struct.pack_into(">I", mem, 4, MAIN)    # reset PC
    for n in range(2, 256):
        handler = RESTART_AT if n in (2, 3, 4, 10, 11) else RTE_AT
        struct.pack_into(">I", mem, 4 * n, handler)
    mem[RTE_AT:RTE_AT + 2] = words(0x4E73)
    mem[RESTART_AT:RESTART_AT + 6] = jmp(MAIN)
    for address, data in extra:
        mem[address:address + len(data)] = data
    mem[MAIN:] = program
    return bytes(mem)


def seed(program, steps, regs=None, sr=0x2000, pc=MAIN, hook=True, actions=((0, 0, 0x1234),),
         blocks=None, records=None, extra=()):
    out = bytearray()
    out += bytes([1 if hook else 0])
    if blocks is None:
        blocks = [(0, 0x4000, ram_image(program, extra))]
    out += bytes([len(blocks) - 1])
    for base, nwords, content in blocks:
        out += struct.pack(">IHH", base, nwords - 1, len(content)) + content
    if records is None:
        records = [(DIRECT, FETCH | DATA, 0, 0, 0x4000), (CALLBACK, DATA, 0, 0xFF8000, 0x4000)]
    out += bytes([len(records)])
    for kind, lists, block, start, nwords in records:
        out += struct.pack(">BBBIH", kind, lists, block, start, nwords - 1)
    regs = list(regs or [])
    regs += [0] * (16 - len(regs))
    if regs[15] == 0:
        regs[15] = 0x8000
    out += struct.pack(">16I", *regs)
    out += struct.pack(">IHI", 0x7000, sr, pc)  # ASP, SR, PC
    out += bytes([len(actions) - 1])
    for kind, arg, value in actions:
        out += struct.pack(">BBH", kind, arg, value)
    # A step is (op, value), or (op, value, bytes) for the bytes that follow
    # it (the address of a peekWord or a pokeByte).
    for op, value, *more in steps:
        out += struct.pack(">BH", op, value & 0xFFFF) + b"".join(more)
    return bytes(out)


def interrupt(level, vector):
    """Step value of an interrupt request (op 4): level, vector number."""
    return (level << 8) | ((vector + 2) & 0xFF)


IO = 0xFF8000
SEEDS = {
    # MOVE.B between RAM and the I/O callbacks, which charge wait states.
    "move-byte-io": seed(
        words(0x1080, 0x1210, 0x12D8, 0x1360, 0x0010, 0x1E3C, 0x0041) + jmp(MAIN),
        [(2, 4000), (0, 300), (1, 10), (3, 20)],
        regs=[0x55, 0, 0, 0, 0, 0, 0, 0, IO, 0x2000, 0x3000],
        actions=((1, 3, 0xA5), (0, 0, 0x5A), (6, 2, 0xFFFF))),
    # Immediate operations on memory, longs included.
    "immediates": seed(
        words(0x0051, 0x00FF, 0x0093, 0x1234, 0x5678, 0x029B, 0xFFFF, 0x0F0F, 0x0A62, 0x8001,
              0x0C51, 0x0000, 0x0490, 0x0000, 0x0001) + jmp(MAIN),
        [(2, 5000), (0, 100), (2, 60000)],
        regs=[0, 0, 0, 0, 0, 0, 0, 0, IO, 0x2000, 0x3002, 0x2FFE]),
    # Bit operations and MOVEP on the callback record.
    "bits-movep": seed(
        words(0x01D9, 0x0822, 0x0003, 0x0569, 0x0004, 0x01C8, 0x0000, 0x0308, 0x0001,
              0x0890, 0x0007) + jmp(MAIN),
        [(2, 3000), (1, 0), (0, 1234)],
        regs=[3, 0, 9, 0, 0, 0, 0, 0, IO, 0x2000, 0x3000],
        actions=((0, 0, 0x8001), (2, 0, 0), (0, 0, 0x7F))),
    # Traps, the trace bit, and SR written by the immediates.
    "traps-trace": seed(
        words(0x4E40, 0x4E76, 0x0A7C, 0x8000, 0x4E71, 0x4E71, 0x027C, 0x7FFF, 0x4E4F,
              0x007C, 0x0700, 0x027C, 0xF8FF) + jmp(MAIN),
        [(2, 3000), (0, 200), (1, 3)]),
    # STOP, then interrupts from between the slices.
    "stop-interrupts": seed(
        words(0x027C, 0xF8FF, 0x4E72, 0x2300) + jmp(MAIN),
        [(2, 500), (4, interrupt(2, -1)), (2, 500), (4, interrupt(4, 0x40)), (2, 800),
         (4, interrupt(7, -2)), (5, 0), (2, 400), (12, 0x0301)]),
    # Interrupts, bus errors and a slice release from inside the callbacks.
    "callback-requests": seed(
        words(0x1010, 0x1080, 0x1210, 0x0050, 0x0101) + jmp(MAIN),
        [(2, 2000), (2, 2000), (0, 500)],
        sr=0x2100,
        regs=[7, 0, 0, 0, 0, 0, 0, 0, IO],
        actions=((3, 5, 0x40), (0, 0, 1), (4, 0, 2), (2, 0, 3), (7, 9, 4), (3, 6, 0xFFFF))),
    # Longs read, written and modified on the callbacks, whose first words
    # charge wait states that are no multiple of 4.
    "long-io-wait-states": seed(
        words(0x2010, 0x2080, 0x0090, 0x0000, 0x0001, 0x2F10, 0x201F) + jmp(MAIN),
        [(2, 3000), (0, 200), (1, 9)],
        regs=[0, 0, 0, 0, 0, 0, 0, 0, IO],
        actions=((1, 3, 0x1234), (0, 0, 0x5678), (1, 1, 0x9ABC), (1, 6, 0xDEF0), (0, 0, 0))),
    # RESET with the hook, then without (the slice ends on the RESET).
    "reset": seed(
        words(0x4E71, 0x4E70, 0x4E71) + jmp(MAIN),
        [(2, 1000), (6, 0), (2, 1000), (7, 0), (2, 50)]),
    # A reset after a credit, a count of 14 and a jump to nowhere (a bus error
    # waiting for the next fetch), and after a bus error that peekWord's
    # callback asked for: the program starts afresh each time.
    "reset-cached-state": seed(
        words(0xC141, 0x0C81, 0x0000, 0x0001, 0x4EF9, 0x00F0, 0x0000),
        [(0, 0), (0, 0), (0, 0), (6, 0), (2, 100), (7, 1, struct.pack(">I", IO)), (6, 0), (1, 40)],
        actions=((2, 0, 0),)),
    # Context copies between single instructions of a loop that pairs (a
    # credit, a count of 14 before a short branch) and after a bus error that
    # peekWord's callback asked for.
    "context-between-instructions": seed(
        words(0x41F8, 0x3000, 0x7201, 0xD081, 0xC543, 0x1820, 0x5281, 0x0C81, 0x0000, 0x000B, 0x66F0)
        + jmp(MAIN),
        [(0, 0), (7, 3), (0, 0), (0, 0), (7, 3), (0, 0), (7, 3), (0, 0), (7, 3), (0, 0), (7, 3),
         (7, 1, struct.pack(">I", IO)), (7, 3), (1, 40)],
        actions=((2, 0, 0),)),
    "reset-unhandled": seed(
        words(0x4E71, 0x4E70) + jmp(MAIN), [(2, 1000), (2, 1000), (6, 0), (2, 10)], hook=False),
    # Jumps to unmapped and odd addresses, and odd stack pointers.
    "jumps": seed(
        words(0x4EB9, 0x0000, 0x2000, 0x4E71) + jmp(0x00F00000),
        [(2, 2000), (2, 2000), (0, 2000)],
        extra=[(0x2000, words(0x4E75))]),
    "odd-addresses": seed(
        words(0x0051, 0x0001, 0x4E56, 0xFFF8, 0x4E5E, 0x4EB9, 0x0000, 0x2001) + jmp(MAIN),
        [(2, 3000), (0, 700)],
        regs=[0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3001, 0, 0, 0, 0, 0x4001, 0x7FFF]),
    # User mode meets privileged instructions and SR writes.
    "user-mode": seed(
        words(0x4E72, 0x2000, 0x4E73, 0x007C, 0x2000, 0x4E60, 0x4E70, 0x4AFC, 0xA000, 0xF000,
              0x1E3C, 0x0001) + jmp(MAIN),
        [(2, 3000), (0, 500)], sr=0x0000),
    # Longs that cross the end of a record into a callback record and into
    # nothing; a read-only record that writes miss.
    "record-ends": seed(
        words(0x0090, 0x1234, 0x5678, 0x0091, 0x0000, 0x0001, 0x0092, 0x8000, 0x0001,
              0x0093, 0x0000, 0x0000) + jmp(MAIN),
        [(2, 3000), (0, 300)],
        regs=[0, 0, 0, 0, 0, 0, 0, 0, 0x20004, 0x2000E, 0x30002, 0x21004],
        blocks=[(0, 0x4000, ram_image(words(0x0090, 0x1234, 0x5678, 0x0091, 0x0000, 0x0001, 0x0092,
                                            0x8000, 0x0001, 0x0093, 0x0000, 0x0000) + jmp(MAIN))),
                (0x20000, 0x1000, b""), (0x30000, 0x10, b"")],
        records=[(DIRECT, FETCH | DATA, 0, 0, 0x4000), (DIRECT, DATA, 1, 0, 3),
                 (CALLBACK, DATA, 0, 0x20006, 5), (DIRECT, DATA, 2, 0, 2),
                 (READ_ONLY, FETCH | RB | RW, 1, 0x1000, 0x100)]),
    # Shifts and rotates on registers and on memory, some through the callbacks.
    "shifts": seed(
        words(0xE780, 0xE26A, 0xE113, 0xE8BD, 0xE0D0, 0xE3D9, 0xE7E2, 0xE4E8, 0x0003) + jmp(MAIN),
        [(2, 4000), (0, 300), (1, 7)],
        regs=[0x80000001, 40, 0x1234, 0xFF, 63, 0x8000FFFF, 0, 0, IO, 0x2001, 0x3000],
        actions=((0, 0, 0x8001), (1, 5, 0x4000), (2, 0, 0))),
    # Lines 4 to D in a DBF loop: MOVEM, division by a register that may be
    # 0, multiplication and TAS, NBCD on the callbacks, the extended and BCD
    # forms, CHK, EXG, SWAP, EXT, PEA and LEA on the stack, CMPM, MOVE from SR.
    "lines-4-to-d": seed(
        dbf_loop(words(0x48E7, 0xFFFE, 0x4CDF, 0x7FFF, 0x81C1, 0xC4D0, 0x4AD0, 0x4810, 0xD589, 0xC509,
                       0x4D85, 0xC188, 0x4840, 0x48C1, 0x4850, 0x4FEF, 0x0004, 0xB308, 0x40C0, 0x5383,
                       0x66FC)),
        [(2, 6000), (0, 900), (4, interrupt(3, -1)), (2, 3000)],
        regs=[100, 0, 0, 3, 5, 3, 7, 0, IO, 0x3010, 0x3020],
        sr=0x2000,
        actions=((0, 0, 0x0099), (1, 2, 0x1234), (0, 0, 0))),
    # Code that runs off the end of its fetch record into the guard strip.
    "run-off-the-end": seed(
        b"", [(2, 500), (0, 100)], pc=0x40008,
        blocks=[(0, 0x4000, ram_image(b"")), (0x40000, 8, words(0, 0, 0, 0, 0x4E71, 0x4E71, 0x0039, 0x0001))],
        records=[(DIRECT, FETCH | DATA, 0, 0, 0x4000), (DIRECT, FETCH | DATA, 1, 0, 8)]),
}


def tos_image(code, base=0xFC0000, reset=0xFC0030):
    header = struct.pack(">IIII", 0x60000000 | 0x8000, reset, base, 0) + bytes(0x30 - 16)
    return header + code


def command_line(*args):
    return b"\0" + b"\0".join(a.encode() for a in args)


ROM_SEEDS = {
    "options-all": command_line("-f", "3", "-r", "2M", "-m", "ste", "-d", "image.rom"),
    "options-long": command_line("--frames", "100", "--ram", "512K", "--model", "stfm"),
    "options-help": command_line("--help"),
    "options-bad": command_line("-f", "0", "-x", "a", "b"),
    "options-equals": command_line("--frames=7", "--ram=1M", "--model=ste", "--debug-run", "--", "--ram=2M"),
    "options-equals-bad": command_line("--frames=", "--help=no", "--=1", "-f=2"),
    # STOP #$2300, then JMP back: sleeps through its interrupts.
    "rom-stop": b"\1" + tos_image(words(0x4E72, 0x2300) + jmp(0xFC0030)),
    # Writes into the video registers and RAM, then a RESET.
    "rom-io": b"\1" + tos_image(words(0x13FC, 0x0001, 0x00FF, 0x8201, 0x11FC, 0x0055, 0x1000, 0x4E70)
                                 + jmp(0xFC0030)),
    # On an STE with the most RAM (mode bits 2-4): the MFP's timer A and enables,
    # the YM2149's register select and data, DMA sound's control and the
    # Blitter's page (a bus error), in a loop.
    "rom-chips-ste": bytes([1 | 4 | (3 << 3)]) + tos_image(
        words(0x13FC, 0x0007, 0x00FF, 0xFA19,   # MOVE.B #7,$FFFA19 (timer A control)
              0x13FC, 0x0020, 0x00FF, 0xFA07,   # MOVE.B #$20,$FFFA07 (enable A)
              0x13FC, 0x0007, 0x00FF, 0x8800,   # MOVE.B #7,$FF8800 (YM register)
              0x13FC, 0x003F, 0x00FF, 0x8802,   # MOVE.B #$3F,$FF8802 (YM data)
              0x13FC, 0x0001, 0x00FF, 0x8901,   # MOVE.B #1,$FF8901 (DMA sound on)
              0x1039, 0x00FF, 0x8A00,           # MOVE.B $FF8A00,D0 (Blitter page)
              0x46FC, 0x2300)                   # MOVE #$2300,SR
        + jmp(0xFC0030)),
    # An image at 0xE00000 read from a file; its code faults at once.
    "rom-file": b"\2" + tos_image(words(0x4AFC), base=0xE00000, reset=0xE00030),
}


# Long slices through a loop of NOPs: the threaded entries chain thousands
# of instructions without returning to the loop.
SEEDS["nop-loop"] = seed(words(0x4E71, 0x4E71, 0x4E71, 0x60F8), [(2, 65535)] * 2)

# The same machines on the core's own threaded dispatch (setup bit 1).
for name in ("move-byte-io", "lines-4-to-d", "callback-requests", "traps-trace", "nop-loop"):
    data = SEEDS[name]
    SEEDS[name + "-threaded"] = bytes([data[0] | 2]) + data[1:]
# The exception observer stopping the slice at the handlers of odd vectors:
# traps and the trace, bus errors from callbacks, address errors,
# interrupts.
for name in ("traps-trace", "callback-requests", "odd-addresses", "stop-interrupts"):
    data = SEEDS[name]
    SEEDS[name + "-stopped"] = bytes([data[0] | 8]) + data[1:]


def packet(payload):
    """A GDB packet around payload (bytes), escaping what must be escaped."""
    body = bytearray()
    for b in payload:
        if b in b"$#}*":
            body += bytes([0x7D, b ^ 0x20])
        else:
            body.append(b)
    return b"$" + bytes(body) + b"#" + b"%02x" % (sum(body) & 0xFF)


def session(flags, *payloads, raw=b""):
    return bytes([flags]) + b"+" + b"".join(packet(p) for p in payloads) + raw


CONNECT = (b"qSupported:multiprocess+;swbreak+;hwbreak+;vContSupported+", b"vMustReplyEmpty",
           b"QStartNoAckMode", b"Hg0", b"qXfer:features:read:target.xml:0,ffb", b"qTStatus", b"?",
           b"qfThreadInfo", b"Hc-1", b"qC", b"qAttached", b"qOffsets", b"g", b"qSymbol::")

GDB_SEEDS = {
    # GDB 13's connect sequence, whole and in pieces.
    "connect": session(0, *CONNECT),
    "connect-split": session(1, *CONNECT),
    # Registers, memory and its errors, in ack mode.
    "registers-memory": session(0, b"g", b"p11", b"P3=00001234", b"P10=00000700", b"G" + b"00" * 80,
                                b"m1000,40", b"mff8800,2", b"mffffe,8", b"M1000,4:4e714e71",
                                b"X1004,4:#}*$",
                                b"X2000,0:", b"Mff8800,2:0000"),
    # Both stack pointers in either mode, register blocks one register too
    # long and too short, and the description in pieces.
    "stack-pointers": session(0, b"p12", b"p13", b"P12=00008000", b"P13=00009000", b"P10=00000700", b"p0f",
                              b"P12=00007000", b"P13=00006000", b"p14", b"P14=00000000", b"G" + b"00" * 84,
                              b"G" + b"00" * 76, b"qXfer:features:read:target.xml:400,80",
                              b"qXfer:features:read:target.xml:800,800"),
    # A crash stops the run; resumed, the program ends by its signal.
    "crash": session(8 | 3 << 4, b"QStartNoAckMode", b"vCont;c", b"qRcmd," + b"last".hex().encode(), b"g",
                     b"vCont;c"),
    # Breakpoints, watchpoints and runs that stop on them.
    "points-runs": session(4, b"QStartNoAckMode", b"Z0,1030,2", b"Z1,1040,2", b"Z2,106c,4", b"Z3,2000,2",
                           b"Z4,3000,1", b"vCont?", b"vCont;c", b"z0,1030,2", b"vCont;s:-1;c", b"c1000",
                           b"S05;1000", b"z2,106c,4", b"D"),
    # A run stopped by the interrupt byte.
    "interrupt": session(2, b"QStartNoAckMode", b"vCont;c", raw=b"\x03"),
    # Monitor commands.
    "monitor": session(0, *(b"qRcmd," + c.encode().hex().encode() for c in
                            ("help", "cycles", "last", "break vector 4", "break interrupt vbl",
                             "break interrupt mfp", "breaks", "delete all", "reset", "frobnicate"))),
    # Bad packets: checksum, overlong, malformed, a repeat request, kill.
    "bad-packets": bytes([0]) + b"$g#00-" + packet(b"m1000") + packet(b"q" * 4200) + b"$X0,1:}#9c"
                   + packet(b"vCont;x") + packet(b"vKill;a410"),
}


# Code for the disassembler: one of each kind of instruction with its
# extension words, every opcode line, the 68010's additions with good and bad
# extension words, and instructions that run past the end of the buffer.
DISASSEMBLER_SEEDS = {
    "forms": words(
        0x2F18, 0x2230, 0xB8EE, 0x223B, 0xF8FE, 0x23FC, 0x1234, 0x5678, 0x00FF, 0x8240,  # moves, modes
        0x0279, 0x7FFF, 0x00FF, 0x8240, 0x083C, 0x0003, 0x0012, 0x0108, 0x0010,           # line 0
        0x48E7, 0xF080, 0x4CDF, 0x010F, 0x4E56, 0xFFF8, 0x4E72, 0x2700, 0x4EFB, 0x0002,   # line 4
        0x51C8, 0xFFFE, 0x6000, 0x0100, 0x60FF, 0x7080, 0x5088,                           # lines 5-7
        0x83FC, 0xFFFF, 0x9348, 0xB308, 0xC189, 0xD5B9, 0x0000, 0x0400,                   # lines 8-D
        0xE2A9, 0xE5F9, 0x0001, 0x0000, 0xA000, 0xF000, 0x4AFC, 0x4AFB),                  # E, A, F
    "every-line": b"".join(words(line << 12 | low, 0x0012, 0xB8EE, 0x8000, 0x0078)
                           for line in range(16) for low in (0x000, 0x03C, 0x0C8, 0x1F9, 0x7FA, 0xEFB)),
    "68010": words(0x4E7A, 0x0000, 0x4E7B, 0xF801, 0x4E7A, 0x0002, 0x0E90, 0x0000,
                   0x0E10, 0x0800, 0x0E10, 0x0801, 0x4E74, 0xFFF0, 0x42E8, 0x0002, 0x484F),
    "truncated": words(0x4E71, 0x23FC, 0x1234, 0x5678, 0x00FF) + b"\x82",
}


def elf(segments, entry=0x1000, elf_class=1, data=2, kind=2, machine=4, symbols=()):
    """A big-endian ELF32 file: program headers and their bytes, and, with
    symbols (name, value, size, info), a symbol table in an executable
    .text section over the first segment."""
    header_size, phdr_size, shdr_size = 52, 32, 40
    body = bytearray()
    phdrs = bytearray()
    offset = header_size + phdr_size * len(segments)
    for address, content, memory_size in segments:
        phdrs += struct.pack(">IIIIIIII", 1, offset + len(body), address, address, len(content),
                             memory_size or len(content), 7, 2)
        body += content
    shoff = shnum = shstrndx = 0
    if symbols:
        strtab = b"\0" + b"".join(n.encode() + b"\0" for n, _, _, _ in symbols)
        symtab = bytes(16)
        at = 1
        for name, value, size, info in symbols:
            symtab += struct.pack(">IIIBBH", at, value, size, info, 0, 1)
            at += len(name) + 1
        shstr = b"\0.text\0.symtab\0.strtab\0.shstrtab\0"
        base = offset + len(body)
        sections = [bytes(shdr_size)]
        first = segments[0]
        sections.append(struct.pack(">IIIIIIIIII", 1, 1, 6, first[0], offset, len(first[1]), 0, 0, 2, 0))
        sections.append(struct.pack(">IIIIIIIIII", 7, 2, 0, 0, base, len(symtab), 3, 1, 4, 16))
        sections.append(struct.pack(">IIIIIIIIII", 15, 3, 0, 0, base + len(symtab), len(strtab), 0, 0, 1, 0))
        sections.append(struct.pack(">IIIIIIIIII", 23, 3, 0, 0, base + len(symtab) + len(strtab), len(shstr),
                                    0, 0, 1, 0))
        body += symtab + strtab + shstr
        shoff = offset + len(body)
        body += b"".join(sections)
        shnum, shstrndx = len(sections), 4
    header = b"\x7fELF" + bytes([elf_class, data, 1]) + bytes(9)
    header += struct.pack(">HHIIIIIHHHHHH", kind, machine, 1, entry, header_size if segments else 0, shoff, 0,
                          header_size, phdr_size, len(segments), shdr_size, shnum, shstrndx)
    return bytes(header) + bytes(phdrs) + bytes(body)


STOP = words(0x4E72, 0x2700)
# A loop that calls a routine through JSR, touches RAM and the console port,
# and ends through the console's exit byte.
LOOP = (words(0x7003,                     # MOVEQ #3,D0
              0x4EB9, 0x0000, 0x1020,     # JSR $1020
              0x51C8, 0xFFF8,             # DBF D0,*-6
              0x13FC, 0x0005, 0x00F0, 0x0001)  # MOVE.B #5,$F00001 (exit 5)
        + bytes(0x20 - 20)
        + words(0x13FC, 0x0041, 0x00F0, 0x0000,  # MOVE.B #'A',$F00000
                0x2F00, 0x201F,           # MOVE.L D0,-(A7); MOVE.L (A7)+,D0
                0x4E75))                  # RTS
FUNC, NOTYPE_GLOBAL, NOTYPE_LOCAL = 0x12, 0x10, 0x00
RUN_SEEDS = {
    "options": command_line("--trace-bus", "--profile", "--max-cycles=1000", "--ram", "512K", "x.elf"),
    "options-raw": command_line("--load", "$1000", "--entry", "0x1000", "--machine", "st", "x.bin"),
    "options-bad": command_line("--cycles-between", "a", "--console", "0x1001"),
    "options-callgrind": command_line("--callgrind-out", "x.callgrind", "--trace-file", "x.trace", "x.elf"),
    "elf-stop": b"\1" + elf([(0x1000, STOP, 0)]),
    "elf-loop-symbols": b"\1" + elf([(0x1000, LOOP, 0x100)], symbols=(
        ("main", 0x1000, 0x14, FUNC), ("routine", 0x1020, 0, NOTYPE_GLOBAL), ("inner", 0x1024, 0, NOTYPE_LOCAL))),
    "elf-loop-st": b"\2" + elf([(0x1000, LOOP, 0)]),
    "elf-two-segments": b"\1" + elf([(0x1000, LOOP, 0), (0x2000, STOP, 0x40)], entry=0x2000),
    "elf-overlap": b"\1" + elf([(0x1000, LOOP, 0), (0x1010, STOP, 0)]),
    "elf-sparc": b"\1" + elf([(0x1000, STOP, 0)], machine=2),
    "elf-truncated": b"\1" + elf([(0x1000, LOOP, 0)])[:-8],
    "raw-loop": b"\5" + LOOP,
}


def main():
    for out, seeds in ((OUT, SEEDS), (ROM_OUT, ROM_SEEDS), (GDB_OUT, GDB_SEEDS),
                       (DISASSEMBLER_OUT, DISASSEMBLER_SEEDS), (RUN_OUT, RUN_SEEDS)):
        os.makedirs(out, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)
        print(f"{len(seeds)} seeds in {out}", file=sys.stderr)


if __name__ == "__main__":
    main()
