// The 68000 disassembler: one instruction at a time, in Motorola syntax as
// the 68000 Programmer's Reference Manual writes it, lower case:
//
//   move.l (a0)+,-(a7)      movem.l d0-d3/a0,-(a7)      dbf d0,$1234
//   lea $fc0100(pc),a0      move.w $ffff8240.w,d0       bra.s $1000
//
// Numbers are hexadecimal with a '$' (displacements and immediates of
// signed meaning with a '-' where negative); counts (ADDQ/SUBQ, shifts,
// MOVEQ, TRAP, BKPT, bit numbers) are decimal. Absolute addresses carry
// their size (".w" or ".l"); branch, DBcc and PC-relative operands show
// the address they reach, not the displacement, as the assembler's source
// would name it. Branches carry ".s" or ".w".
//
// Every opcode word the 68000 executes as an instruction is decoded as the
// 68000 executes it (where it ignores bits, such as the high byte of a byte
// immediate's word, the text shows what it uses). The 68010's additions
// (MOVEC, MOVES, RTD, MOVE from CCR, BKPT) are decoded and marked; a MOVEC
// naming a control register the 68010 lacks, or a MOVES whose extension word
// has bits set that must be zero, is data. Any other word, line A and line F
// included, is data: "dc.w $a000", two bytes.
//
// Decoding is a table lookup on the opcode word and a few formatted fields:
// nothing is allocated, and the calls are safe from several threads.
#pragma once
#include <cstddef>
#include <cstdint>

namespace korvo {

// Names addresses for the disassembler. `find` returns the name of the
// symbol that covers the address and stores address minus the symbol's
// value in *offset, or returns nullptr when the address has no name; the
// text then shows "name" or "name+$offset" in place of the number. The
// address is the full 32-bit one the instruction forms (an abs.W of $8240
// is $ffff8240): a lookup for a 24-bit bus masks it itself. Names longer
// than kMaxSymbolText characters are cut to that length.
struct SymbolLookup {
    const char* (*find)(const void* context, uint32_t address, uint32_t* offset) = nullptr;
    const void* context = nullptr;
};

constexpr size_t kMaxSymbolText = 64;
// Room for the longest text: without names no instruction takes 64
// characters; a name in place of an address adds at most kMaxSymbolText and
// "+$ffffffff", and an instruction names at most two addresses.
constexpr size_t kDisassemblyTextSize = 64 + 2 * (kMaxSymbolText + 10) + 1;
// The longest 68000 instruction: an opcode word and four extension words
// (MOVE.L #imm,abs.L).
constexpr int kMaxInstructionWords = 5;

// One decoded instruction.
struct Disassembly {
    // NUL-terminated text, "move.l (a0)+,-(a7)" or "dc.w $4afb"; empty when
    // truncated.
    char text[kDisassemblyTextSize];
    // The instruction's words, words[0] the opcode word; `length / 2` of
    // them are valid.
    uint16_t words[kMaxInstructionWords];
    // Bytes the instruction takes: 2 to 10 (2 for data). 0 when truncated.
    uint8_t length;
    // The opcode word is an instruction of the 68000 or the 68010; false
    // for data (dc.w).
    bool isInstruction;
    // An instruction the 68010 added, which a 68000 takes as an illegal
    // instruction.
    bool is68010;
    // The bytes given end before the instruction does (or hold no whole
    // opcode word): nothing was decoded.
    bool truncated;
};

// Decodes the instruction whose opcode word is at bytes[0], big-endian, with
// `size` bytes available; `address` is where bytes[0] lies in the 68000's
// address space (for branch and PC-relative targets). Reads no byte at or
// past bytes[size]. `symbols` may be null.
Disassembly disassemble(const uint8_t* bytes, size_t size, uint32_t address,
                        const SymbolLookup* symbols = nullptr);

// Decodes the instruction at `address` in the core's memory, reading its
// words one at a time through peekWord (so an I/O register's read handler
// may run) and no word past the instruction's last. Never truncated.
Disassembly disassembleAt(uint32_t address, const SymbolLookup* symbols = nullptr);

} // namespace korvo
