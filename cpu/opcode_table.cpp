// Routing of the 65,536 opcode words to the handler families, built once at
// start-up from the instruction set's encoding rules.
#include "cpu/opcode_table.h"
#include "cpu/cpu.h"
#include "cpu/ops/families.h"
#include "cpu/register_fields.h"
#include "cpu/threaded.h"

namespace korvo {

// Sorts each opcode word into one OpFamily, first by its top four bits and then by its size,
// opmode and effective-address fields, so encodings the rules do not accept end up as Illegal. The
// classification is a pure function of the word. cpuBuildOpcodeTable applies it to every word,
// lets the family's resolver choose the concrete handler, and fills opcodeTable and threadedTable
// side by side. opcodeHandlerKey starts from the same classification and reduces a word to the
// bits that tell handlers apart.
OpHandler opcodeTable[65536];

namespace {

// Effective-address classes of bits 5-0.
enum EaClass : unsigned {
    EaDn = 1u << 0,
    EaAn = 1u << 1,
    EaMem = 1u << 2,   // (An) (An)+ -(An) d16(An) d8(An,Xn)
    EaAbs = 1u << 3,   // abs.W abs.L
    EaPcRel = 1u << 4, // d16(PC) d8(PC,Xn)
    EaImm = 1u << 5,
};
// PC-relative and immediate operands can only be read, so the alterable sets leave them out.
constexpr unsigned kDataAlterable = EaDn | EaMem | EaAbs;
constexpr unsigned kAlterable = kDataAlterable | EaAn;
constexpr unsigned kMemoryAlterable = EaMem | EaAbs;
constexpr unsigned kData = EaDn | EaMem | EaAbs | EaPcRel | EaImm;
constexpr unsigned kAll = kData | EaAn;

// Tests whether a six-bit mode:reg field falls in one of the classes of the mask. Mode 7 uses reg
// to select the form, and regs 5 to 7 belong to no class, so even kAll rejects them.
bool eaIn(unsigned ea, unsigned classes) {
    const unsigned mode = (ea >> 3) & 7, reg = ea & 7;
    switch (mode) {
    case 0: return classes & EaDn;
    case 1: return classes & EaAn;
    case 7:
        if (reg <= 1) return classes & EaAbs;
        if (reg <= 3) return classes & EaPcRel;
        if (reg == 4) return classes & EaImm;
        return false;
    default: return classes & EaMem;
    }
}

// Control addressing (LEA, PEA, JMP, JSR): (An) d16(An) d8(An,Xn) abs PC-relative.
bool eaControl(unsigned ea) {
    const unsigned mode = (ea >> 3) & 7;
    if (mode == 2 || mode == 5 || mode == 6) return true;
    return mode == 7 && (ea & 7) <= 3;
}

// Storing accepts -(An) but neither (An)+ nor PC-relative forms; loading, below, accepts (An)+ and
// PC-relative but not -(An).
bool eaMovemToMemory(unsigned ea) {
    const unsigned mode = (ea >> 3) & 7;
    return mode == 2 || mode == 4 || mode == 5 || mode == 6 || (mode == 7 && (ea & 7) <= 1);
}

bool eaMovemToRegisters(unsigned ea) {
    const unsigned mode = (ea >> 3) & 7;
    return mode == 3 || eaControl(ea);
}

using F = OpFamily;

F line0(unsigned op) {
    const unsigned ea = op & 0x3F, size = (op >> 6) & 3;
    if (op & 0x100) {
        // Has to come before the eaIn test: mode 1 reads as An there, which neither class
        // contains.
        if (((op >> 3) & 7) == 1) return F::Movep;
        // Size 0 is BTST, which only reads its operand and so may also take PC-relative and
        // immediate forms.
        const bool test = size == 0;
        return eaIn(ea, test ? kData : kDataAlterable) ? F::BitOpRegister : F::Illegal;
    }
    switch ((op >> 9) & 7) {
    case 0: case 1: case 5: // ORI ANDI EORI
        // Must precede the data-alterable test, which refuses immediates. 0x003C (CCR) and 0x007C
        // (SR) match here; 0x00BC has size 2, falls through and becomes Illegal.
        if (ea == 0x3C && size <= 1) return F::ImmediateSr;
        [[fallthrough]];
    case 2: case 3: case 6: // SUBI ADDI CMPI
        return size != 3 && eaIn(ea, kDataAlterable) ? F::ImmediateOp : F::Illegal;
    case 4: // bit operations with an immediate bit number; BTST #n,#data is served too
        return eaIn(ea, size == 0 ? kData : kDataAlterable) ? F::BitOpImmediate : F::Illegal;
    default:
        return F::Illegal;
    }
}

F lineMove(unsigned op) {
    const unsigned src = op & 0x3F;
    // The destination field is stored as reg:mode, so its halves are swapped into the order eaIn
    // expects. For 0x2040, bits 8-6 give 0x08 and bits 11-9 give 0: A0 as destination.
    const unsigned dst = ((op >> 3) & 0x38) | ((op >> 9) & 7); // mode:reg
    const bool byte = (op >> 12) == 1;
    if (!eaIn(src, kAll)) return F::Illegal; // An included for bytes too
    if (!eaIn(dst, byte ? kDataAlterable : kAlterable)) return F::Illegal;
    // MOVE has its own size code: 2 is long and 3 is word.
    switch (op >> 12) {
    case 1: return F::MoveByte;
    case 2: return F::MoveLong;
    default: return F::MoveWord;
    }
}

F line4(unsigned op) {
    const unsigned ea = op & 0x3F, size = (op >> 6) & 3;
    // Tested first because the 0xA row below would class both words as Illegal, their operand
    // fields being PC-relative and immediate.
    if (op == 0x4AFB || op == 0x4AFC) return F::IllegalOwn;
    if (op & 0x100) {
        if (size == 2) return eaIn(ea, kData) ? F::Chk : F::Illegal;
        if (size == 3) return eaControl(ea) ? F::Address : F::Illegal; // LEA
        return F::Illegal;
    }
    // Bit 8 is clear by now, so only even values reach this switch.
    switch ((op >> 8) & 0xF) {
    case 0x0: case 0x2: case 0x4: case 0x6: case 0xA:
        if (size != 3) return eaIn(ea, kDataAlterable) ? F::Unary : F::Illegal;
        switch ((op >> 8) & 0xF) {
        case 0x0: return eaIn(ea, kDataAlterable) ? F::StatusRegister : F::Illegal; // MOVE from SR
        case 0x4: case 0x6: return eaIn(ea, kData) ? F::StatusRegister : F::Illegal;
        case 0xA: return eaIn(ea, kDataAlterable) ? F::Tas : F::Illegal;
        default: return F::Illegal; // 42C0: MOVE from CCR is a later processor's
        }
    case 0x8:
        switch (size) {
        case 0: return eaIn(ea, kDataAlterable) ? F::Bcd : F::Illegal;
        case 1:
            // The register form shares its encoding with PEA and is told apart by mode 0: 0x4840
            // is SWAP. The MOVEM case below does the same for EXT.
            if ((ea >> 3) == 0) return F::SwapExt;
            return eaControl(ea) ? F::Address : F::Illegal; // PEA
        default:
            if ((ea >> 3) == 0) return F::SwapExt;
            return eaMovemToMemory(ea) ? F::Movem : F::Illegal;
        }
    case 0xC:
        return size >= 2 && eaMovemToRegisters(ea) ? F::Movem : F::Illegal;
    case 0xE:
        if (op >= 0x4E40 && op <= 0x4E6F) return F::Control;
        // 0x4E78 to 0x4E7F miss this range and, with size 1, end at the final Illegal.
        if (op >= 0x4E70 && op <= 0x4E77) return op == 0x4E74 ? F::Illegal : F::Control;
        if (size >= 2) return eaControl(ea) ? F::Control : F::Illegal;
        return F::Illegal;
    default:
        return F::Illegal;
    }
}

F line5(unsigned op) {
    const unsigned ea = op & 0x3F, size = (op >> 6) & 3;
    if (size == 3) {
        if (((op >> 3) & 7) == 1) return F::Dbcc;
        return eaIn(ea, kDataAlterable) ? F::Scc : F::Illegal;
    }
    // A byte operation on An is refused: 0x5008 is Illegal while its word form 0x5048 is Quick.
    return eaIn(ea, size == 0 ? kDataAlterable : kAlterable) ? F::Quick : F::Illegal;
}

// Lines 8, 9, B, C, D share one layout: opmode in bits 8-6.
F lineAlu(unsigned op) {
    const unsigned ea = op & 0x3F, opmode = (op >> 6) & 7, mode = (op >> 3) & 7;
    const unsigned line = op >> 12;
    if (opmode == 3 || opmode == 7) {
        if (line == 0x8 || line == 0xC) return eaIn(ea, kData) ? F::MulDiv : F::Illegal;
        return eaIn(ea, kAll) ? F::Alu : F::Illegal; // SUBA CMPA ADDA
    }
    if (opmode < 3) {
        // <ea>,Dn: a byte source may not be An; OR and AND take no An at all.
        unsigned allowed = (line == 0x8 || line == 0xC || opmode == 0) ? kData : kAll;
        return eaIn(ea, allowed) ? F::Alu : F::Illegal;
    }
    // Dn,<ea> forms, opmode 4-6.
    if (line == 0xB) {
        if (mode == 1) return F::Alu; // CMPM
        return eaIn(ea, kDataAlterable) ? F::Alu : F::Illegal; // EOR
    }
    // A register destination would duplicate the <ea>,Dn form, so modes 0 and 1 here encode other
    // instructions instead.
    if (mode <= 1) {
        if (line == 0x8) return opmode == 4 ? F::Bcd : F::Illegal; // SBCD
        if (line == 0xC) {
            if (opmode == 4) return F::Bcd; // ABCD
            // Opmode 5 exchanges two data or two address registers, opmode 6 with mode 1 one of
            // each; 0xC180, opmode 6 with mode 0, stays Illegal.
            if (opmode == 5 || (opmode == 6 && mode == 1)) return F::Exg;
            return F::Illegal;
        }
        return F::Alu; // SUBX ADDX
    }
    return eaIn(ea, kMemoryAlterable) ? F::Alu : F::Illegal;
}

F lineE(unsigned op) {
    // Sizes 0 to 2 shift a register. Bits 5-3 are then no addressing mode, so no eaIn test
    // applies.
    if (((op >> 6) & 3) != 3) return F::ShiftRegister;
    if (op & 0x0800) return F::Illegal; // bit-field forms of later processors
    return eaIn(op & 0x3F, kMemoryAlterable) ? F::ShiftMemory : F::Illegal;
}

} // namespace

OpFamily opcodeFamily(uint16_t opcode) {
    const unsigned op = opcode;
    switch (op >> 12) {
    case 0x0: return line0(op);
    case 0x1: case 0x2: case 0x3: return lineMove(op);
    case 0x4: return line4(op);
    case 0x5: return line5(op);
    case 0x6: return F::Branch;
    case 0x7: return (op & 0x100) ? F::Illegal : F::Moveq;
    case 0xA: return F::LineA;
    case 0xF: return F::LineF;
    case 0xE: return lineE(op);
    default: return lineAlu(op);
    }
}

// Values from 0x10000 up stand for whole groups and cannot collide with keys that are opcode words
// themselves.
uint32_t opcodeHandlerKey(uint16_t opcode) {
    const uint32_t op = opcode;
    switch (opcodeFamily(opcode)) {
    case F::Illegal: return 0x10000;
    case F::LineA: return 0x20000;
    case F::LineF: return 0x30000;
    // A nonzero low byte is the displacement and drops out: 0x6604 gives 0x46600. A zero byte
    // means an extension word follows, so 0x6600 keeps a key of its own.
    case F::Branch: return (op & 0xFF) ? (0x40000 | (op & 0xFF00)) : op;
    case F::Moveq: return 0x50000 | (op & 0xFF00);
    // Bits 5-3 hold the shift kind and count source here; the mode 7 rule at the end would wrongly
    // keep the register number, as in 0xE03B.
    case F::ShiftRegister: return op & ~7u;
    case F::Control:
        if (op >= 0x4E40 && op <= 0x4E4F) return 0x60000;
        // These words read as mode 6, so the last line would merge them, giving NOP (0x4E71) the
        // key of RESET (0x4E70).
        if (op >= 0x4E70 && op <= 0x4E77) return op;
        break;
    default: break;
    }
    // In mode 7 the low three bits select the form and must stay; in other modes they are a
    // register number, so 0x4E92 and 0x4E90 share a key.
    return ((op >> 3) & 7) == 7 ? op : (op & ~7u);
}

const char* opFamilyName(OpFamily family) {
    static const char* const names[] = {
        "illegal", "illegal (own entry)", "immediate", "immediate to CCR/SR", "bit op (register)",
        "MOVEP", "bit op (immediate)", "MOVE.B", "MOVE.L", "MOVE.W", "unary", "status register",
        "CHK", "LEA/PEA", "BCD", "SWAP/EXT", "MOVEM", "TAS", "control", "quick", "Scc", "DBcc",
        "branch", "MOVEQ", "multiply/divide", "ALU", "EXG", "shift (register)", "shift (memory)",
        "line A", "line F",
    };
    // Checks the number of names only; their order must follow OpFamily by hand, as must that of
    // the resolvers below.
    static_assert(sizeof names / sizeof names[0] == static_cast<size_t>(OpFamily::Count));
    return names[static_cast<size_t>(family)];
}

int cpuBuildOpcodeTable() {
    buildRegisterFields();
    using Resolver = OpHandler (*)(uint16_t);
    static const Resolver resolvers[] = {
        resolveIllegal, resolveIllegalOwn, resolveImmediateOp, resolveImmediateSr,
        resolveBitOpRegister, resolveMovep, resolveBitOpImmediate, resolveMoveByte,
        resolveMoveLong, resolveMoveWord, resolveUnary, resolveStatusRegister, resolveChk,
        resolveAddress, resolveBcd, resolveSwapExt, resolveMovem, resolveTas, resolveControl,
        resolveQuick, resolveScc, resolveDbcc, resolveBranch, resolveMoveq, resolveMulDiv,
        resolveAlu, resolveExg, resolveShiftRegister, resolveShiftMemory, resolveLineA, resolveLineF,
    };
    static_assert(sizeof resolvers / sizeof resolvers[0] == static_cast<size_t>(OpFamily::Count));
    // The counter is wider than an opcode because a 16-bit one would wrap to 0 and never end the
    // loop. Ascending order matters too: each threaded entry may be copied from the one before.
    for (uint32_t op = 0; op < 65536; ++op) {
        opcodeTable[op] = resolvers[static_cast<size_t>(opcodeFamily(static_cast<uint16_t>(op)))](
            static_cast<uint16_t>(op));
        // Neighbouring opcodes mostly share a handler: look up only a new one.
        threadedTable[op] = op > 0 && opcodeTable[op] == opcodeTable[op - 1] ? threadedTable[op - 1]
                                                                            : threadedEntryFor(opcodeTable[op]);
    }
    keepInstructionObserver();
    return 0;
}

} // namespace korvo
