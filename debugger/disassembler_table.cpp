// The rows of the formatter table, by opcode line. Where two rows could take
// the same word the more specific comes first (MOVEP before the bit
// operations on Dn, MOVEA before MOVE, the SR and CCR forms before the
// immediate operations). The modes are those the 68000 executes, which are a
// little wider than the manual's tables in two places: MOVE.B takes An as
// its source, and BTST #n takes an immediate as its destination.
#include "debugger/disassembler_table.h"

namespace korvo::disasm {

namespace {

using enum Operand;
using enum Size;

// Builds a row whose text is the whole mnemonic. A word belongs to the row when its bits under
// mask equal match, so match may set no bit that mask leaves out. The bits outside mask are the
// operand fields: $43fa under 0xF1C0 gives 0x41C0, the LEA row, with 1 in bits 11-9 and mode
// d16(PC) in bits 5-0, hence "lea ...,a1". The default mode set of 0 suits rows without an Ea
// operand; a row with one must pass its set, as an empty set admits no mode.
constexpr Row op(uint16_t mask, uint16_t match, const char* text, Size size, Operand a = None,
                 Operand b = None, uint16_t modes = 0, uint8_t flags = 0) {
    // The values go to Row's fields by position. The 0 before flags is destModes, which only
    // MOVE's rows fill; without it flags would land in destModes and still compile.
    return {mask, match, Mnemonic::Plain, text, size, a, b, modes, 0, flags};
}

// Builds a row that covers all the conditions its mask leaves open in bits 11-8, so the text is
// only the start of the mnemonic. $51c8 has condition 1 and reads "dbf"; $6600 has condition 6 and
// reads "bne".
constexpr Row cond(uint16_t mask, uint16_t match, const char* prefix, Size size, Operand a,
                   Operand b = None, uint16_t modes = 0, uint8_t flags = 0) {
    // The spelling is the one difference from op. With Plain here the condition would be lost, and
    // each conditional branch would read just "b".
    return {mask, match, Mnemonic::Condition, prefix, size, a, b, modes, 0, flags};
}

// MOVE keeps its size in the line number (1 byte, 2 long, 3 word), because bits 8-6 hold the
// destination's mode. The size is therefore given per row, and Bits76 would misread part of that
// mode as a size.
constexpr Row move(uint16_t match, Size size) {
    // Both operands are effective addresses, each with a mode set of its own. $2f18 has register 7
    // and mode 4 in bits 11-6 and (a0)+ in bits 5-0, which makes "move.l (a0)+,-(a7)". The
    // destination set leaves out An: for words and longs the MOVEA rows take that mode, while a
    // byte move to An, such as $1040, finds no row and is data.
    return {0xF000, match, Mnemonic::Plain, "move", size, Ea, MoveDest, kModesAll, kModesDataAlterable, 0};
}

// Builds a row for a whole family of shifts and rotates, as the operation and direction come from
// opcode bits. In $e348 bits 11-9 give a count of 1, bit 8 means left, bits 7-6 word, bit 5 an
// immediate count and bits 4-3 ls: "lsl.w #1,d0".
constexpr Row shift(uint16_t mask, uint16_t match, Mnemonic spelling, Size size, Operand a,
                    Operand b = None, uint16_t modes = 0) {
    // The text is null because the spelling makes the mnemonic from the opcode alone. Code that
    // reads a row's text must look at the spelling first.
    return {mask, match, spelling, nullptr, size, a, b, modes, 0, 0};
}

// Rows marked with this still name a real size, since the size also sets how wide an immediate is.
// CHK with an immediate source reads one extension word although no ".w" is written.
constexpr uint8_t kImplied = kNoSuffix;

} // namespace

// The first matching row wins, so BRA and BSR must stay ahead of the general "b" row: $6100
// matches both, and the later one would spell it "bf". Other overlaps are settled by the mode sets
// or the size as well. $d308 fits the masks of both ADDX -(An) and ADD Dn,Ea, but its mode bits
// say An, which kModesMemoryAlterable excludes. Check both the order and the mode sets before
// widening a row.
const Row kRows[] = {
    // Line 0: immediate and bit operations, MOVEP, MOVES.
    op(0xFFFF, 0x003C, "ori", Byte, Immediate, Ccr),
    op(0xFFFF, 0x007C, "ori", Word, Immediate, Sr),
    op(0xFFFF, 0x023C, "andi", Byte, Immediate, Ccr),
    op(0xFFFF, 0x027C, "andi", Word, Immediate, Sr),
    op(0xFFFF, 0x0A3C, "eori", Byte, Immediate, Ccr),
    op(0xFFFF, 0x0A7C, "eori", Word, Immediate, Sr),
    op(0xFF00, 0x0000, "ori", Bits76, Immediate, Ea, kModesDataAlterable),
    op(0xFF00, 0x0200, "andi", Bits76, Immediate, Ea, kModesDataAlterable),
    op(0xFF00, 0x0400, "subi", Bits76, Immediate, Ea, kModesDataAlterable),
    op(0xFF00, 0x0600, "addi", Bits76, Immediate, Ea, kModesDataAlterable),
    op(0xFF00, 0x0A00, "eori", Bits76, Immediate, Ea, kModesDataAlterable),
    op(0xFF00, 0x0C00, "cmpi", Bits76, Immediate, Ea, kModesDataAlterable),
    op(0xFFC0, 0x0800, "btst", Byte, BitNumber, Ea, kModesData, kImplied),
    op(0xFFC0, 0x0840, "bchg", Byte, BitNumber, Ea, kModesDataAlterable, kImplied),
    op(0xFFC0, 0x0880, "bclr", Byte, BitNumber, Ea, kModesDataAlterable, kImplied),
    op(0xFFC0, 0x08C0, "bset", Byte, BitNumber, Ea, kModesDataAlterable, kImplied),
    op(0xF1F8, 0x0108, "movep", Word, MovepDisp, Dn9),
    op(0xF1F8, 0x0148, "movep", Long, MovepDisp, Dn9),
    op(0xF1F8, 0x0188, "movep", Word, Dn9, MovepDisp),
    op(0xF1F8, 0x01C8, "movep", Long, Dn9, MovepDisp),
    op(0xF1C0, 0x0100, "btst", Byte, Dn9, Ea, kModesData, kImplied),
    op(0xF1C0, 0x0140, "bchg", Byte, Dn9, Ea, kModesDataAlterable, kImplied),
    op(0xF1C0, 0x0180, "bclr", Byte, Dn9, Ea, kModesDataAlterable, kImplied),
    op(0xF1C0, 0x01C0, "bset", Byte, Dn9, Ea, kModesDataAlterable, kImplied),
    op(0xFF00, 0x0E00, "moves", Bits76, MovesRegister, Ea, kModesMemoryAlterable, k68010 | kMovesOrder),

    // Lines 1-3: MOVEA before MOVE, which takes no An destination.
    op(0xF1C0, 0x2040, "movea", Long, Ea, An9, kModesAll),
    op(0xF1C0, 0x3040, "movea", Word, Ea, An9, kModesAll),
    move(0x1000, Byte),
    move(0x2000, Long),
    move(0x3000, Word),

    // Line 4.
    op(0xFFC0, 0x40C0, "move", Word, Sr, Ea, kModesDataAlterable),
    op(0xFFC0, 0x42C0, "move", Word, Ccr, Ea, kModesDataAlterable, k68010),
    op(0xFFC0, 0x44C0, "move", Word, Ea, Ccr, kModesData),
    op(0xFFC0, 0x46C0, "move", Word, Ea, Sr, kModesData),
    op(0xFF00, 0x4000, "negx", Bits76, Ea, None, kModesDataAlterable),
    op(0xFF00, 0x4200, "clr", Bits76, Ea, None, kModesDataAlterable),
    op(0xFF00, 0x4400, "neg", Bits76, Ea, None, kModesDataAlterable),
    op(0xFF00, 0x4600, "not", Bits76, Ea, None, kModesDataAlterable),
    op(0xFFC0, 0x4800, "nbcd", Byte, Ea, None, kModesDataAlterable, kImplied),
    op(0xFFF8, 0x4840, "swap", Unsized, Dn0),
    op(0xFFF8, 0x4848, "bkpt", Unsized, Bkpt, None, 0, k68010),
    op(0xFFC0, 0x4840, "pea", Long, Ea, None, kModesControl, kImplied),
    op(0xFFF8, 0x4880, "ext", Word, Dn0),
    op(0xFFF8, 0x48C0, "ext", Long, Dn0),
    op(0xFF80, 0x4880, "movem", Bit6, RegisterList, Ea, kModesMovemToMemory),
    op(0xFF80, 0x4C80, "movem", Bit6, Ea, RegisterList, kModesMovemToRegisters, kSwapOrder),
    op(0xFFFF, 0x4AFC, "illegal", Unsized),
    op(0xFFC0, 0x4AC0, "tas", Byte, Ea, None, kModesDataAlterable, kImplied),
    op(0xFF00, 0x4A00, "tst", Bits76, Ea, None, kModesDataAlterable),
    op(0xFFF0, 0x4E40, "trap", Unsized, Trap),
    op(0xFFF8, 0x4E50, "link", Unsized, An0, SignedWord),
    op(0xFFF8, 0x4E58, "unlk", Unsized, An0),
    op(0xFFF8, 0x4E60, "move", Long, An0, Usp),
    op(0xFFF8, 0x4E68, "move", Long, Usp, An0),
    op(0xFFFF, 0x4E70, "reset", Unsized),
    op(0xFFFF, 0x4E71, "nop", Unsized),
    op(0xFFFF, 0x4E72, "stop", Unsized, UnsignedWord),
    op(0xFFFF, 0x4E73, "rte", Unsized),
    op(0xFFFF, 0x4E74, "rtd", Unsized, SignedWord, None, 0, k68010),
    op(0xFFFF, 0x4E75, "rts", Unsized),
    op(0xFFFF, 0x4E76, "trapv", Unsized),
    op(0xFFFF, 0x4E77, "rtr", Unsized),
    op(0xFFFE, 0x4E7A, "movec", Unsized, Movec, None, 0, k68010),
    op(0xFFC0, 0x4E80, "jsr", Unsized, Ea, None, kModesControl),
    op(0xFFC0, 0x4EC0, "jmp", Unsized, Ea, None, kModesControl),
    op(0xF1C0, 0x4180, "chk", Word, Ea, Dn9, kModesData, kImplied),
    op(0xF1C0, 0x41C0, "lea", Long, Ea, An9, kModesControl, kImplied),

    // Line 5.
    cond(0xF0F8, 0x50C8, "db", Unsized, Dn0, DbccTarget),
    cond(0xF0C0, 0x50C0, "s", Byte, Ea, None, kModesDataAlterable, kImplied),
    op(0xF100, 0x5000, "addq", Bits76, Quick, Ea, kModesAlterable, kNoByteAn),
    op(0xF100, 0x5100, "subq", Bits76, Quick, Ea, kModesAlterable, kNoByteAn),

    // Lines 6 and 7.
    op(0xFF00, 0x6000, "bra", Branch, BranchTarget),
    op(0xFF00, 0x6100, "bsr", Branch, BranchTarget),
    cond(0xF000, 0x6000, "b", Branch, BranchTarget),
    op(0xF100, 0x7000, "moveq", Unsized, Moveq, Dn9),

    // Line 8.
    op(0xF1C0, 0x80C0, "divu", Word, Ea, Dn9, kModesData),
    op(0xF1C0, 0x81C0, "divs", Word, Ea, Dn9, kModesData),
    op(0xF1F8, 0x8100, "sbcd", Byte, Dn0, Dn9, 0, kImplied),
    op(0xF1F8, 0x8108, "sbcd", Byte, PreDec0, PreDec9, 0, kImplied),
    op(0xF100, 0x8000, "or", Bits76, Ea, Dn9, kModesData),
    op(0xF100, 0x8100, "or", Bits76, Dn9, Ea, kModesMemoryAlterable),

    // Line 9.
    op(0xF1C0, 0x90C0, "suba", Word, Ea, An9, kModesAll),
    op(0xF1C0, 0x91C0, "suba", Long, Ea, An9, kModesAll),
    op(0xF138, 0x9100, "subx", Bits76, Dn0, Dn9),
    op(0xF138, 0x9108, "subx", Bits76, PreDec0, PreDec9),
    op(0xF100, 0x9000, "sub", Bits76, Ea, Dn9, kModesAll, kNoByteAn),
    op(0xF100, 0x9100, "sub", Bits76, Dn9, Ea, kModesMemoryAlterable),

    // Line B.
    op(0xF1C0, 0xB0C0, "cmpa", Word, Ea, An9, kModesAll),
    op(0xF1C0, 0xB1C0, "cmpa", Long, Ea, An9, kModesAll),
    op(0xF138, 0xB108, "cmpm", Bits76, PostInc0, PostInc9),
    op(0xF100, 0xB000, "cmp", Bits76, Ea, Dn9, kModesAll, kNoByteAn),
    op(0xF100, 0xB100, "eor", Bits76, Dn9, Ea, kModesDataAlterable),

    // Line C.
    op(0xF1C0, 0xC0C0, "mulu", Word, Ea, Dn9, kModesData),
    op(0xF1C0, 0xC1C0, "muls", Word, Ea, Dn9, kModesData),
    op(0xF1F8, 0xC100, "abcd", Byte, Dn0, Dn9, 0, kImplied),
    op(0xF1F8, 0xC108, "abcd", Byte, PreDec0, PreDec9, 0, kImplied),
    op(0xF1F8, 0xC140, "exg", Unsized, Dn9, Dn0),
    op(0xF1F8, 0xC148, "exg", Unsized, An9, An0),
    op(0xF1F8, 0xC188, "exg", Unsized, Dn9, An0),
    op(0xF100, 0xC000, "and", Bits76, Ea, Dn9, kModesData),
    op(0xF100, 0xC100, "and", Bits76, Dn9, Ea, kModesMemoryAlterable),

    // Line D.
    op(0xF1C0, 0xD0C0, "adda", Word, Ea, An9, kModesAll),
    op(0xF1C0, 0xD1C0, "adda", Long, Ea, An9, kModesAll),
    op(0xF138, 0xD100, "addx", Bits76, Dn0, Dn9),
    op(0xF138, 0xD108, "addx", Bits76, PreDec0, PreDec9),
    op(0xF100, 0xD000, "add", Bits76, Ea, Dn9, kModesAll, kNoByteAn),
    op(0xF100, 0xD100, "add", Bits76, Dn9, Ea, kModesMemoryAlterable),

    // Line E: shifts and rotates of memory by one, then of registers.
    shift(0xF8C0, 0xE0C0, Mnemonic::ShiftMemory, Word, Ea, None, kModesMemoryAlterable),
    shift(0xF000, 0xE000, Mnemonic::ShiftRegister, Bits76, ShiftCount, Dn0),
};

// Counted here because the header declares kRows without a bound, so sizeof cannot be used on it
// elsewhere. The rows and the count are constants set before any run-time initialiser, so start-up
// code in other files may read them.
const unsigned kRowCount = sizeof kRows / sizeof kRows[0];
// The decoder's index holds a row number plus one in a byte.
static_assert(sizeof kRows / sizeof kRows[0] < 255);

} // namespace korvo::disasm
