/*
 * Works out, from a test's opcode and initial state and without running the core, what an
 * instruction's operands are. A 6-bit address field becomes a Mode, and the Mode then picks the
 * extension word count, the address time and the rule by which operandAddress forms the address.
 * Extension words and vectors are read through initialWord, on which the byte and long readers are
 * built. No state is kept between calls.
 */
#include "tools/conformance/instruction_forms.h"

namespace korvo::conformance {

Mode modeOf(unsigned field) {
    const unsigned mode = (field >> 3) & 7, reg = field & 7;
    // The first seven enumerators of Mode stand in the order of mode numbers 0 to 6, which this
    // cast relies on.
    if (mode < 7)
        return static_cast<Mode>(mode);
    switch (reg) {
    case 0: return Mode::AbsW;
    case 1: return Mode::AbsL;
    case 2: return Mode::PcDisp;
    case 3: return Mode::PcIndex;
    case 4: return Mode::Imm;
    default: return Mode::None;
    }
}

int extensionWords(Mode m, int size) {
    switch (m) {
    case Mode::Disp: case Mode::Index: case Mode::AbsW: case Mode::PcDisp: case Mode::PcIndex: return 1;
    case Mode::AbsL: return 2;
    // A byte immediate still takes a whole word.
    case Mode::Imm: return size == 4 ? 2 : 1;
    default: return 0;
    }
}

int eaTime(Mode m, int size) {
    const int longer = size == 4 ? 4 : 0;
    switch (m) {
    case Mode::Ind: case Mode::PostInc: case Mode::Imm: return 4 + longer;
    case Mode::PreDec: return 6 + longer;
    case Mode::Disp: case Mode::AbsW: case Mode::PcDisp: return 8 + longer;
    case Mode::Index: case Mode::PcIndex: return 10 + longer;
    case Mode::AbsL: return 12 + longer;
    default: return 0;
    }
}

bool isMemory(Mode m) { return m != Mode::Dn && m != Mode::An && m != Mode::Imm && m != Mode::None; }

bool conditionHolds(unsigned cc, uint32_t sr) {
    const bool c = sr & 1, v = sr & 2, z = sr & 4, n = sr & 8;
    switch (cc & 15) {
    case 0: return true;
    case 1: return false;
    case 2: return !c && !z;
    case 3: return c || z;
    case 4: return !c;
    case 5: return c;
    case 6: return !z;
    case 7: return z;
    case 8: return !v;
    case 9: return v;
    case 10: return !n;
    case 11: return n;
    case 12: return n == v;
    case 13: return n != v;
    case 14: return !z && n == v;
    default: return z || n != v;
    }
}

uint16_t initialWord(const VectorTest& t, uint32_t address) {
    address &= 0xFFFFFE;
    for (const MemoryWord& m : t.initial.memory)
        if (m.address == address)
            return m.value;
    // Listed memory wins; the prefetch words only fill addresses the test leaves out. With pc
    // 0x1004 they stand at 0x1000 and 0x1002.
    if (address == ((t.initial.pc - 4) & 0xFFFFFE))
        return t.initial.prefetch[0];
    if (address == ((t.initial.pc - 2) & 0xFFFFFE))
        return t.initial.prefetch[1];
    return 0;
}

uint8_t initialByte(const VectorTest& t, uint32_t address) {
    const uint16_t w = initialWord(t, address);
    // Big-endian: with 0x1234 at 0x100, address 0x100 gives 0x12 and 0x101 gives 0x34.
    return static_cast<uint8_t>((address & 1) ? w : w >> 8);
}

uint32_t initialLong(const VectorTest& t, uint32_t address) {
    return (static_cast<uint32_t>(initialWord(t, address)) << 16) | initialWord(t, address + 2);
}

int opmodeSize(uint16_t op) {
    const unsigned opmode = (op >> 6) & 7;
    const unsigned line = op >> 12;
    switch (opmode) {
    case 0: case 4: return 1;
    case 1: case 5: case 3: return 2;
    case 2: case 6: return 4;
    default: return (line == 0x8 || line == 0xC) ? 2 : 4; // DIVS, MULS; CMPA.L, ADDA.L, SUBA.L
    }
}

namespace {

uint32_t indexed(const VectorTest& t, uint32_t base, uint32_t extensionAddress) {
    const uint16_t brief = initialWord(t, extensionAddress);
    const unsigned r = (brief >> 12) & 7;
    uint32_t index = (brief & 0x8000) ? (r == 7 ? initialA7(t) : t.initial.a[r]) : t.initial.d[r];
    // Without bit 11 only the index's low word counts, sign-extended: 0x0001FFFE adds -2.
    if (!(brief & 0x0800))
        index = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(index)));
    return base + index + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(brief)));
}

uint32_t signedWord(uint16_t w) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w))); }

} // namespace

uint32_t operandAddress(const VectorTest& t, Mode m, unsigned reg, int size, uint32_t extension) {
    const uint32_t an = reg == 7 ? initialA7(t) : t.initial.a[reg & 7];
    switch (m) {
    case Mode::Ind: case Mode::PostInc: return an;
    // A byte step on A7 is 2, which keeps the stack pointer even.
    case Mode::PreDec: return an - ((size == 1 && reg == 7) ? 2 : size);
    case Mode::Disp: return an + signedWord(initialWord(t, extension));
    case Mode::Index: return indexed(t, an, extension);
    case Mode::AbsW: return signedWord(initialWord(t, extension));
    case Mode::AbsL: return initialLong(t, extension);
    // PC-relative operands count from the extension word's own address, not from the opcode's.
    case Mode::PcDisp: return extension + signedWord(initialWord(t, extension));
    case Mode::PcIndex: return indexed(t, extension, extension);
    default: return 0;
    }
}

bool tookException(const VectorTest& t, unsigned vector) {
    bool listed = false;
    for (const MemoryWord& m : t.initial.memory)
        listed = listed || m.address == vector * 4;
    // Unlisted memory reads 0, so without `listed` a final PC of 4 would pass for an exception.
    // For vector 3 with 0x2000 stored at 0x0C, the final PC must be 0x2004.
    return listed && t.final.pc == initialLong(t, vector * 4) + 4;
}

} // namespace korvo::conformance
