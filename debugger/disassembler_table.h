// The disassembler's formatter table: one row per instruction form, each
// giving the opcode bits that select it, how its mnemonic and size are
// spelled and which formatter writes each operand. The decoder routes every
// opcode word to the first row that matches it and accepts its addressing
// modes; a word that no row takes is data.
#pragma once
#include <cstdint>

namespace korvo::disasm {

// How the mnemonic is spelled.
enum class Mnemonic : uint8_t {
    Plain,         // the row's text
    Condition,     // the row's text and the condition of bits 11-8 ("db" "f")
    ShiftRegister, // as, ls, rox, ro from bits 4-3; r or l from bit 8
    ShiftMemory,   // the same from bits 10-9 and bit 8
};

// The operation size: it picks the suffix and the width of an immediate.
enum class Size : uint8_t {
    Unsized, // no size of its own
    Byte,
    Word,
    Long,
    Bits76, // 00 byte, 01 word, 10 long (11 takes no row)
    Bit6,   // 0 word, 1 long (MOVEM)
    Branch, // ".s" with an 8-bit displacement in the opcode, ".w" with a word after it
};

// Operand formatters.
enum class Operand : uint8_t {
    None,
    Ea,            // effective address of bits 5-0
    MoveDest,      // MOVE's destination: register in bits 11-9, mode in bits 8-6
    Dn9, An9, Dn0, An0,
    PreDec0, PreDec9,   // -(An)
    PostInc0, PostInc9, // (An)+
    Immediate,     // #data of the operation size, from the extension words
    Quick,         // #1-8 of bits 11-9 (0 stands for 8)
    ShiftCount,    // Dn9 when bit 5 is set, else Quick
    Moveq,         // signed byte of bits 7-0
    Trap,          // #0-15 of bits 3-0
    Bkpt,          // #0-7 of bits 2-0
    BitNumber,     // #n from the low byte of an extension word
    MovepDisp,     // d16(An) of register bits 2-0
    BranchTarget,  // address a branch reaches
    DbccTarget,    // address a DBcc reaches
    RegisterList,  // MOVEM's mask word, reversed for -(An)
    Ccr, Sr, Usp,
    UnsignedWord,  // #$xxxx (STOP)
    SignedWord,    // #-$xx (LINK, RTD)
    Movec,         // both operands of MOVEC, from its extension word
    MovesRegister, // MOVES's general register
};

// Addressing modes, one bit each, for the rows' mode sets.
enum : uint16_t {
    kModeDn = 1u << 0,
    kModeAn = 1u << 1,
    kModeIndirect = 1u << 2,    // (An)
    kModePostInc = 1u << 3,     // (An)+
    kModePreDec = 1u << 4,      // -(An)
    kModeDisp = 1u << 5,        // d16(An)
    kModeIndex = 1u << 6,       // d8(An,Xn)
    kModeAbsW = 1u << 7,
    kModeAbsL = 1u << 8,
    kModePcDisp = 1u << 9,      // d16(PC)
    kModePcIndex = 1u << 10,    // d8(PC,Xn)
    kModeImmediate = 1u << 11,
};
constexpr uint16_t kModesAll = 0x0FFF;
constexpr uint16_t kModesData = kModesAll & ~kModeAn;
constexpr uint16_t kModesAlterable = kModesAll & ~(kModePcDisp | kModePcIndex | kModeImmediate);
constexpr uint16_t kModesDataAlterable = kModesAlterable & ~kModeAn;
constexpr uint16_t kModesMemoryAlterable = kModesDataAlterable & ~kModeDn;
constexpr uint16_t kModesControl = kModeIndirect | kModeDisp | kModeIndex | kModeAbsW | kModeAbsL |
                                   kModePcDisp | kModePcIndex;
constexpr uint16_t kModesMovemToMemory = (kModesControl & ~(kModePcDisp | kModePcIndex)) | kModePreDec;
constexpr uint16_t kModesMovemToRegisters = kModesControl | kModePostInc;

// Row flags.
enum : uint8_t {
    kNoSuffix = 1u << 0,   // the size is implied: no ".b/.w/.l"
    kNoByteAn = 1u << 1,   // a byte operation takes no An as its EA
    k68010 = 1u << 2,      // added by the 68010
    kSwapOrder = 1u << 3,  // extension words serve the second operand first
    kMovesOrder = 1u << 4, // bit 11 of the extension word orders MOVES's operands
};

struct Row {
    uint16_t mask, match;
    Mnemonic spelling;
    const char* text;
    Size size;
    Operand first, second;
    uint16_t eaModes;   // modes the EA of bits 5-0 may take (rows with an Ea operand)
    uint16_t destModes; // modes MOVE's destination may take
    uint8_t flags;
};

extern const Row kRows[];
extern const unsigned kRowCount;

} // namespace korvo::disasm
