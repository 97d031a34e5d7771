/*
 * Works out a cycle count from the opcode, with the MOVEM mask or the multiplier where needed.
 * publishedCount splits on the top four bits and hands the busier groups to their own functions,
 * which typically add eaTime for the operand to a base for the operation. Nothing is kept between
 * calls.
 */
#include "tools/conformance/counts.h"

#include <bit>

#include "tools/conformance/instruction_forms.h"

namespace korvo::conformance {

namespace {

// The destination's time of MOVE: the write without the read's extra
// internal step of -(An).
int moveDestinationTime(Mode m, int size) {
    const int longer = size == 4 ? 4 : 0;
    switch (m) {
    case Mode::Dn: case Mode::An: return 0;
    case Mode::Ind: case Mode::PostInc: case Mode::PreDec: return 4 + longer;
    case Mode::Disp: case Mode::AbsW: return 8 + longer;
    case Mode::Index: return 10 + longer;
    case Mode::AbsL: return 12 + longer;
    default: return -1;
    }
}

bool isRegister(Mode m) { return m == Mode::Dn || m == Mode::An; }

// ORI, ANDI, SUBI, ADDI, EORI, CMPI.
int immediateCount(uint16_t op) {
    const int size = sizeField(op);
    const Mode m = sourceMode(op);
    // CMPI writes no result back and so takes less: 14 against 16 for a long in Dn, 8 against 12
    // for a word in memory before eaTime.
    const bool cmp = ((op >> 9) & 7) == 6;
    if (m == Mode::Dn)
        return size == 4 ? (cmp ? 14 : 16) : 8;
    return (size == 4 ? (cmp ? 12 : 20) : (cmp ? 8 : 12)) + eaTime(m, size);
}

// The whole time of JMP by mode; JSR adds 8 to it for pushing the return address. -1 stands for
// modes that cannot be jumped to.
int jumpTime(Mode m) {
    switch (m) {
    case Mode::Ind: return 8;
    case Mode::Disp: case Mode::AbsW: case Mode::PcDisp: return 10;
    case Mode::Index: case Mode::PcIndex: return 14;
    case Mode::AbsL: return 12;
    default: return -1;
    }
}

int line4Count(uint16_t op, uint16_t second) {
    const Mode m = sourceMode(op);
    switch (op) {
    case 0x4E73: case 0x4E77: return 20; // RTE, RTR
    case 0x4E75: return 16;              // RTS
    default: break;
    }
    if ((op & 0xFFF8) == 0x4E58) return 12; // UNLK
    if ((op & 0xFFF8) == 0x4E50) return 16; // LINK
    // Without the test an impossible mode would give -1 + 8 = 7, which looks like a count.
    if ((op & 0xFFC0) == 0x4E80) return jumpTime(m) < 0 ? -1 : jumpTime(m) + 8; // JSR
    if ((op & 0xFFC0) == 0x4EC0) return jumpTime(m);                            // JMP
    // With Dn this pattern is SWAP.
    if ((op & 0xFFC0) == 0x4840 && m != Mode::Dn) // PEA
        return m == Mode::Ind ? 12 : m == Mode::Index || m == Mode::PcIndex || m == Mode::AbsL ? 20 : 16;
    if ((op & 0xF1C0) == 0x4180) return 10 + eaTime(m, 2);                        // CHK, in bounds
    if ((op & 0xFFC0) == 0x40C0) return m == Mode::Dn ? 6 : 8 + eaTime(m, 2);   // MOVE from SR
    if ((op & 0xFDC0) == 0x44C0) return 12 + eaTime(m, 2);                        // MOVE to CCR, to SR
    // The mask leaves bits 10 (direction) and 6 (size) open; with Dn the pattern is EXT.
    if ((op & 0xFB80) == 0x4880 && !isRegister(m)) {                              // MOVEM
        const int perRegister = (op & 0x40) ? 8 : 4;
        int base = (op & 0x0400) ? 12 : 8;
        switch (m) {
        case Mode::Disp: case Mode::AbsW: case Mode::PcDisp: base += 4; break;
        case Mode::Index: case Mode::PcIndex: base += 6; break;
        case Mode::AbsL: base += 8; break;
        default: break;
        }
        // MOVEM.L (A0)+,D0-D2 gives 12 + 8 * 3 = 36. Only the number of mask bits matters, so the
        // reversed mask of -(An) needs no special care.
        return base + perRegister * std::popcount(second);
    }
    const unsigned row = (op >> 8) & 0xF;
    const int size = sizeField(op);
    if (size == 8)
        return -1;
    if (row == 0x0 || row == 0x2 || row == 0x4 || row == 0x6) { // NEGX, CLR, NEG, NOT
        if (m == Mode::Dn)
            return size == 4 ? 6 : 4;
        return (size == 4 ? 12 : 8) + eaTime(m, size);
    }
    if (row == 0xA) // TST
        return 4 + eaTime(m, size);
    return -1;
}

int lineBCDCount(uint16_t op, uint32_t source) {
    const unsigned line = op >> 12, opmode = (op >> 6) & 7, mode = (op >> 3) & 7;
    const Mode m = sourceMode(op);
    const int size = opmodeSize(op);
    if (opmode == 3 || opmode == 7) {
        if (line == 0xC) { // MULU, MULS
            // MULU costs 2 for each one bit, MULS 2 for each change between neighbouring bits,
            // with a 0 taken below bit 0. Source 0xFFFF: MULU 38 + 32 = 70, MULS 38 + 2 = 40,
            // before eaTime.
            const uint32_t s = source & 0xFFFF;
            const int n = std::popcount(opmode == 7 ? (s ^ (s << 1)) & 0xFFFF : s);
            return 38 + 2 * n + eaTime(m, 2);
        }
        if (line == 0xB) // CMPA
            return 6 + eaTime(m, size);
        // ADDA
        if (size == 2)
            return 8 + eaTime(m, 2);
        return 6 + eaTime(m, 4) + (isRegister(m) || m == Mode::Imm ? 2 : 0);
    }
    if (opmode < 3) { // CMP, AND, ADD <ea>,Dn
        if (size < 4)
            return 4 + eaTime(m, size);
        // ADD.L and AND.L take 2 more from a register or an immediate; CMP.L does not.
        return 6 + eaTime(m, 4) + (line != 0xB && (isRegister(m) || m == Mode::Imm) ? 2 : 0);
    }
    if (line == 0xB && mode == 1) // CMPM
        return size == 4 ? 20 : 12;
    // In these lines modes 0 and 1 are other instructions, not a Dn,<ea> form, and must be taken
    // out before the general count below.
    if (line != 0xB && mode <= 1) {
        if (line == 0xD) // ADDX
            return mode ? (size == 4 ? 30 : 18) : (size == 4 ? 8 : 4);
        return -1; // ABCD, EXG
    }
    // EOR, AND, ADD Dn,<ea> (EOR alone has a data register form)
    if (m == Mode::Dn)
        return size == 4 ? 8 : 4;
    return (size == 4 ? 12 : 8) + eaTime(m, size);
}

} // namespace

int publishedCount(uint16_t op, uint16_t second, uint32_t source) {
    switch (op >> 12) {
    case 0x0:
        // Refuses the bit operations and MOVEP, and the forms on CCR and SR, which immediateCount
        // would otherwise count as ordinary immediates.
        if (op & 0x0100 || ((op >> 9) & 7) == 4 || (op & 0xFF) == 0x3C || (op & 0xFF) == 0x7C)
            return -1;
        return sizeField(op) == 8 ? -1 : immediateCount(op);
    case 0x1: case 0x2: case 0x3: {
        const int size = (op >> 12) == 1 ? 1 : (op >> 12) == 2 ? 4 : 2;
        const Mode dst = moveDestinationMode(op);
        const int d = moveDestinationTime(dst, size);
        return d < 0 ? -1 : 4 + eaTime(sourceMode(op), size) + d;
    }
    case 0x4: return line4Count(op, second);
    case 0x5: { // ADDQ, SUBQ; DBcc that branches
        const int size = sizeField(op);
        const Mode m = sourceMode(op);
        // Size bits of 11 are not ADDQ or SUBQ: mode An is then DBcc, the rest Scc.
        if (size == 8)
            return m == Mode::An ? 10 : -1;
        if (m == Mode::Dn)
            return size == 4 ? 8 : 4;
        if (m == Mode::An)
            return 8;
        return (size == 4 ? 12 : 8) + eaTime(m, size);
    }
    case 0x6: return (op & 0x0F00) == 0x0100 ? 18 : 10; // BSR; BRA and a taken Bcc
    case 0xB: case 0xC: case 0xD: return lineBCDCount(op, source);
    case 0xE:
        // Shifts and rotates of a memory word; those of a register get -1.
        if (((op >> 6) & 3) == 3 && !(op & 0x0800))
            return 8 + eaTime(sourceMode(op), 2);
        return -1;
    default: return -1;
    }
}

} // namespace korvo::conformance
