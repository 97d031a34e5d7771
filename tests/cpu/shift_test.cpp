// ASd, LSd, ROXd and ROd on data registers and memory words: results and
// flags over the counts where shifts go wrong (0, the size, past the size,
// the modulo 64 of a count register), charges and the pairing credit, the
// accesses of the memory forms, and their run-on after access errors.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include "cpu/core.h"
#include "cpu/opcode_table.h"
#include "tests/support/cpu_fixture.h"
#include "tests/support/run_on.h"

namespace korvo::test {
namespace {

// In the order of the opcode's type field.
enum Kind { As, Ls, Rox, Ro };
const char* const kKindNames[] = {"AS", "LS", "ROX", "RO"};

struct Flags {
    uint32_t result;
    unsigned ccr; // X N Z V C
};

// The 68000's definition, one bit per step.
Flags referenceShift(Kind kind, bool left, int size, uint32_t operand, unsigned count, unsigned x) {
    const unsigned bits = 8 * size;
    const uint32_t mask = size == 4 ? 0xFFFFFFFF : (1u << bits) - 1;
    const uint32_t msb = 1u << (bits - 1);
    uint32_t v = operand & mask;
    unsigned c = 0, overflow = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned out = left ? (v & msb) != 0 : (v & 1);
        uint32_t in;
        switch (kind) {
        case As: in = left ? 0 : (v & msb); break;
        case Ls: in = 0; break;
        case Rox: in = x; break;
        default: in = out; break;
        }
        const uint32_t before = v;
        if (left)
            v = ((v << 1) | (in ? 1 : 0)) & mask;
        else
            v = (v >> 1) | (in ? msb : 0);
        if (kind == As && left && ((before ^ v) & msb))
            overflow = 1;
        c = out;
        if (kind != Ro)
            x = out;
    }
    if (count == 0 && kind == Rox)
        c = x;
    const unsigned n = (v & msb) ? 1 : 0, z = v == 0;
    return {v, (x << 4) | (n << 3) | (z << 2) | (overflow << 1) | c};
}

uint16_t registerOpcode(Kind kind, bool left, int size, bool countInRegister, unsigned field, unsigned reg) {
    const unsigned sizeField = size == 1 ? 0 : size == 2 ? 1 : 2;
    return static_cast<uint16_t>(0xE000 | field << 9 | (left ? 0x100 : 0) | sizeField << 6 |
                                 (countInRegister ? 0x20 : 0) | kind << 3 | reg);
}

uint16_t memoryOpcode(Kind kind, bool left, unsigned mode, unsigned reg) {
    return static_cast<uint16_t>(0xE0C0 | kind << 9 | (left ? 0x100 : 0) | mode << 3 | reg);
}

std::string shiftName(Kind kind, bool left, int size) {
    return std::string(kKindNames[kind]) + (left ? "L." : "R.") + (size == 1 ? "B" : size == 2 ? "W" : "L");
}

class Shift : public CpuFixture {
public:
    // Runs one instruction at 0x1000 with D0 the operand and the given X;
    // returns D0 and the CCR.
    Flags runOnD0(const std::vector<uint16_t>& words, uint32_t d0, uint32_t d1, unsigned x) {
        resetAt(0x1000, 0x2700 | (x << 4) | 0x0F); // N Z V C set going in
        program(0x1000, words);
        cpu.d[0] = d0;
        cpu.d[1] = d1;
        run(0);
        return {cpu.d[0], cpu.sr & 0x1F};
    }
};

// The counts where a shift by arithmetic can go wrong, in every size and
// kind, through a count register and, where it fits, an immediate count;
// checked against the step-by-step definition. The register's bits above
// the size are kept.
TEST_F(Shift, RegisterFormsFollowTheStepByStepDefinition) {
    const uint32_t operands[] = {0x00000000, 0xFFFFFFFF, 0x80000001, 0x7FFFFFFE,
                                 0x12345678, 0xC0000000, 0x40C0A001, 0x00000081};
    const unsigned counts[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65};
    for (int kind = As; kind <= Ro; ++kind)
        for (bool left : {false, true})
            for (int size : {1, 2, 4})
                for (unsigned count : counts)
                    for (uint32_t operand : operands)
                        for (unsigned x : {0u, 1u}) {
                            const Kind k = static_cast<Kind>(kind);
                            SCOPED_TRACE(shiftName(k, left, size) + " count " + std::to_string(count) +
                                         " of " + std::to_string(operand) + " X " + std::to_string(x));
                            const Flags want = referenceShift(k, left, size, operand, count % 64, x);
                            const uint32_t keep = size == 4 ? 0 : operand & ~((1u << (8 * size)) - 1);
                            const Flags got = runOnD0({registerOpcode(k, left, size, true, 1, 0)}, operand,
                                                      0xABCDEF00 | count, x);
                            EXPECT_EQ(got.result, keep | want.result);
                            EXPECT_EQ(got.ccr, want.ccr);
                            if (count >= 1 && count <= 8) {
                                const Flags imm = runOnD0({registerOpcode(k, left, size, false, count & 7, 0)},
                                                          operand, 0, x);
                                EXPECT_EQ(imm.result, keep | want.result);
                                EXPECT_EQ(imm.ccr, want.ccr);
                            }
                        }
}

// Worked cases, so that the definition above is pinned too.
TEST_F(Shift, WorkedCases) {
    struct Case {
        const char* name;
        uint16_t op;
        uint32_t d0, d1;
        unsigned x;
        uint32_t result;
        unsigned ccr;
    } const cases[] = {
        {"ASL.B #1 into the sign: V", 0xE300, 0x40, 0, 0, 0x80, 0x0A},
        {"ASL.W #2 of $6000: V, last out 1", 0xE540, 0x6000, 0, 0, 0x8000, 0x1B},
        {"ASL.L D1 by 31 of 1: sign changes", 0xE3A0, 1, 31, 0, 0x80000000, 0x0A},
        {"ASL.L D1 by 32 of -1: all out, V", 0xE3A0, 0xFFFFFFFF, 32, 0, 0, 0x17},
        {"ASL.W D1 by 64 is by 0: C cleared, X kept", 0xE360, 0xFFFF8000, 64, 1, 0xFFFF8000, 0x18},
        {"ASR.L D1 by 33 of the sign: all ones, C and X the sign", 0xE2A0, 0x80000000, 33, 0, 0xFFFFFFFF, 0x19},
        {"ASR.B #8 of $7F: 0, last out bit 7", 0xE000, 0x1234567F, 0, 0, 0x12345600, 0x04},
        {"LSR.L D1 by 32 of the sign: last out bit 31", 0xE2A8, 0x80000000, 32, 0, 0, 0x15},
        {"LSR.L D1 by 33: nothing left, C and X clear", 0xE2A8, 0xFFFFFFFF, 33, 1, 0, 0x04},
        {"LSL.B D1 by 9 of $FF: 0, C clear", 0xE328, 0xFF, 9, 1, 0, 0x04},
        {"LSL.B D1 by 0: C cleared, X kept", 0xE328, 0x81, 0, 1, 0x81, 0x18},
        {"ROL.W D1 by 16 of $8001: unchanged, C bit 0", 0xE378, 0x8001, 16, 0, 0x8001, 0x09},
        {"ROL.L D1 by 65 is by 1", 0xE3B8, 0x80000000, 65, 1, 1, 0x11},
        {"ROR.L D1 by 64 is by 0: C cleared, X kept", 0xE2B8, 1, 64, 1, 1, 0x10},
        {"ROR.B #1 of 1: N and C, X kept", 0xE218, 1, 0, 0, 0x80, 0x09},
        {"ROXL.B D1 by 0: C takes X", 0xE330, 0x81, 0, 1, 0x81, 0x19},
        {"ROXL.B D1 by 9: all round, unchanged", 0xE330, 0x81, 9, 0, 0x81, 0x08},
        {"ROXR.W #1 brings X in at the top", 0xE250, 0x0001, 0, 1, 0x8000, 0x19},
        {"ROXL.L D1 by 33: unchanged, C the old X", 0xE3B0, 0x12345678, 33, 1, 0x12345678, 0x11},
        {"ROXR.L D1 by 63 is by 30 of 33", 0xE2B0, 0x80000000, 63, 0, 0x00000002, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Flags got = runOnD0({c.op}, c.d0, c.d1, c.x);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.ccr, c.ccr);
    }
}

TEST_F(Shift, CountRegisterIsTheShiftedRegister) {
    struct Case {
        const char* name;
        uint16_t op;
        uint32_t d0;
        uint32_t result;
    } const cases[] = {
        {"LSL.L D0,D0 by its old 4", 0xE1A8, 0x00000004, 0x00000040},
        {"ROR.W D0,D0: count from the low 6 bits, high word kept", 0xE078, 0xFFFF00C3, 0xFFFF6018},
        {"ASR.B D0,D0 by 7 of $87", 0xE020, 0x00000087, 0x000000FF},
        {"LSR.L D0,D0 by 0x40 & 63 = 0", 0xE0A8, 0x00000040, 0x00000040},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runOnD0({c.op}, c.d0, 0, 0).result, c.result);
    }
}

// Every count field and shifted register reaches its own handler: the
// count field names the immediate count or the count register, bits 2-0
// the shifted register, and no other register changes.
TEST_F(Shift, CountFieldAndShiftedRegister) {
    for (unsigned field = 0; field < 8; ++field) {
        for (unsigned reg = 0; reg < 8; ++reg) {
            for (bool countInRegister : {false, true}) {
                SCOPED_TRACE("field " + std::to_string(field) + " register " + std::to_string(reg) +
                             (countInRegister ? " count in register" : " immediate"));
                resetAt(0x1000);
                program(0x1000, {registerOpcode(Ls, true, 4, countInRegister, field, reg)});
                for (unsigned i = 0; i < 8; ++i)
                    cpu.d[i] = 0x100 + i; // a count register counts its own number
                run(0);
                const unsigned count = countInRegister ? field : (field ? field : 8);
                for (unsigned i = 0; i < 8; ++i)
                    EXPECT_EQ(cpu.d[i], i == reg ? (0x100 + i) << count : 0x100 + i) << "D" << i;
            }
        }
    }
}

// Rounded charging with the 68000's count; the credit as the shift sets it,
// then spent by a MOVE.B -(A1),D1 that follows (12 cycles, 8 with a credit).
TEST_F(Shift, ChargesAndPairingCredit) {
    struct Case {
        int size;
        bool countInRegister;
        unsigned count;
        int nominal;
        int creditFrom0, creditFrom4; // after the shift, the credit preset to 0 or 4
    } const cases[] = {
        {1, false, 1, 8, 0, 0},  {1, false, 2, 10, 4, 4}, {1, false, 3, 12, 0, 0}, {1, false, 4, 14, 4, 4},
        {1, false, 5, 16, 0, 0}, {1, false, 6, 18, 4, 4}, {1, false, 7, 20, 0, 0}, {1, false, 8, 22, 4, 4},
        {2, false, 1, 8, 0, 0},  {2, false, 2, 10, 4, 4}, {2, false, 3, 12, 0, 0}, {2, false, 4, 14, 4, 4},
        {2, false, 5, 16, 0, 0}, {2, false, 6, 18, 4, 4}, {2, false, 7, 20, 0, 0}, {2, false, 8, 22, 4, 4},
        {4, false, 1, 10, 4, 4}, {4, false, 2, 12, 0, 0}, {4, false, 3, 14, 4, 4}, {4, false, 4, 16, 0, 0},
        {4, false, 5, 18, 4, 4}, {4, false, 6, 20, 0, 0}, {4, false, 7, 22, 4, 4}, {4, false, 8, 24, 0, 0},
        // By a register: .B and .W set it unless the count is 0 modulo 64,
        // which leaves it; .L clears it.
        {1, true, 0, 6, 0, 4},   {1, true, 1, 8, 4, 4},   {1, true, 2, 10, 4, 4},  {1, true, 63, 132, 4, 4},
        {1, true, 64, 6, 0, 4},  {1, true, 65, 8, 4, 4},
        {2, true, 0, 6, 0, 4},   {2, true, 1, 8, 4, 4},   {2, true, 2, 10, 4, 4},  {2, true, 63, 132, 4, 4},
        {2, true, 64, 6, 0, 4},  {2, true, 65, 8, 4, 4},
        {4, true, 0, 8, 0, 0},   {4, true, 1, 10, 0, 0},  {4, true, 2, 12, 0, 0},  {4, true, 63, 134, 0, 0},
        {4, true, 64, 8, 0, 0},  {4, true, 65, 10, 0, 0},
    };
    for (const Case& c : cases) {
        for (int credit : {0, 4}) {
            for (int kind = As; kind <= Ro; ++kind) {
                const Kind k = static_cast<Kind>(kind);
                SCOPED_TRACE(shiftName(k, kind % 2 != 0, c.size) + (c.countInRegister ? " by D2 = " : " #") +
                             std::to_string(c.count) + " credit " + std::to_string(credit));
                SetUp();
                resetAt(0x1000);
                const uint16_t op = registerOpcode(k, kind % 2 != 0, c.size, c.countInRegister,
                                                   c.countInRegister ? 2 : c.count & 7, 0);
                program(0x1000, {op, 0x1221}); // then MOVE.B -(A1),D1
                cpu.d[2] = c.count;
                cpu.a[1] = 0x3001;
                cpu.pairingCredit = credit;
                cpu.lastInstructionCycles = 99;
                const int after = credit ? c.creditFrom4 : c.creditFrom0;
                EXPECT_EQ(run(0), (c.nominal + 3) & ~3);
                EXPECT_EQ(cpu.lastInstructionCycles, c.nominal);
                EXPECT_EQ(cpu.pairingCredit, after);
                EXPECT_EQ(cpu.ioMarker, 0u);
                EXPECT_EQ(run(0), 12 - after);
                EXPECT_EQ(cpu.pairingCredit, 0);
            }
        }
    }
}

// The memory forms on a word in RAM, by one bit, each kind and direction.
TEST_F(Shift, MemoryFormsShiftOneWordByOneBit) {
    for (int kind = As; kind <= Ro; ++kind)
        for (bool left : {false, true})
            for (uint16_t operand : {0x0000, 0x8001, 0x4000, 0xC000, 0x7FFE})
                for (unsigned x : {0u, 1u}) {
                    const Kind k = static_cast<Kind>(kind);
                    SCOPED_TRACE(shiftName(k, left, 2) + " (A0) of " + std::to_string(operand) + " X " +
                                 std::to_string(x));
                    resetAt(0x1000, 0x2700 | (x << 4) | 0x0F);
                    program(0x1000, {memoryOpcode(k, left, 2, 0)});
                    poke16(0x3000, operand);
                    cpu.a[0] = 0x3000;
                    run(0);
                    const Flags want = referenceShift(k, left, 2, operand, 1, x);
                    EXPECT_EQ(peek16(0x3000), want.result);
                    EXPECT_EQ(cpu.sr & 0x1F, want.ccr);
                    EXPECT_EQ(cpu.a[0], 0x3000u);
                }
}

// Charged per access: the instruction words, an internal step and the
// read's transfer before the read, the write at the same time, its transfer
// after. Wait states stay unrounded; the credit is the rounded default.
TEST_F(Shift, MemoryFormsThroughACallback) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t address;
        int at;      // both accesses, after the start time
        int total;
        int nominal;
        uint32_t a0After;
    } const cases[] = {
        {"ASL.W (A0)", {0xE1D0}, 0xFF8010, 8, 12, 12, 0xFF8010},
        {"ASL.W (A0)+", {0xE1D8}, 0xFF8010, 8, 12, 12, 0xFF8012},
        {"ASL.W -(A0)", {0xE1E0}, 0xFF800E, 12, 16, 14, 0xFF800E},
        {"ASL.W d16(A0)", {0xE1E8, 0x0010}, 0xFF8020, 12, 16, 16, 0xFF8010},
        {"ASL.W d8(A0,D1.W)", {0xE1F0, 0x1004}, 0xFF8016, 16, 20, 18, 0xFF8010},
        {"ASL.W abs.W", {0xE1F8, 0x8040}, 0xFF8040, 12, 16, 16, 0xFF8010},
        {"ASL.W abs.L", {0xE1F9, 0x00FF, 0x8040}, 0xFF8040, 16, 20, 20, 0xFF8010},
    };
    for (const Case& c : cases) {
        for (int wait : {0, 2}) {
            for (int credit : {0, 4}) {
                SCOPED_TRACE(std::string(c.name) + " wait " + std::to_string(wait) + " credit " +
                             std::to_string(credit));
                const uint32_t end = startFresh(c.words);
                cpu.a[0] = 0xFF8010;
                cpu.d[1] = 2;
                cpu.Odometer = 1000;
                cpu.pairingCredit = credit;
                ioValue = 0x4004;
                onAccess = [wait](const Access& a) {
                    if (a.kind == 'r')
                        cpu.savedCycles -= wait;
                };
                EXPECT_EQ(run(0), c.total + wait);
                ASSERT_EQ(accesses.size(), 2u);
                EXPECT_EQ(accesses[0].kind, 'r');
                EXPECT_EQ(accesses[0].address, c.address);
                EXPECT_EQ(accesses[0].time, 1000 + c.at);
                EXPECT_EQ(accesses[0].ioMarker, 0u);
                EXPECT_EQ(accesses[1].kind, 'w');
                EXPECT_EQ(accesses[1].size, 2);
                EXPECT_EQ(accesses[1].address, c.address);
                EXPECT_EQ(accesses[1].value, 0x8008u);
                EXPECT_EQ(accesses[1].time, 1000 + c.at + wait);
                EXPECT_NE(accesses[1].ioMarker, 0u);
                EXPECT_EQ(cpu.sr & 0x1F, 0x0Au); // N, V
                EXPECT_EQ(cpu.a[0], c.a0After);
                EXPECT_EQ(cpu.lastInstructionCycles, c.nominal);
                EXPECT_EQ(cpu.pairingCredit, c.nominal % 4 ? credit : 0);
                EXPECT_EQ(cpu.ioMarker, 0u);
                EXPECT_EQ(cpu.pc, end);
            }
        }
    }
}

// (An)+ steps after the write, -(An) stores its lowered address; a word
// steps A7 by 2 like the others.
TEST_F(Shift, MemoryAddressRegisterSteps) {
    for (unsigned reg = 0; reg < 8; ++reg) {
        for (bool predecrement : {false, true}) {
            SCOPED_TRACE(std::string(predecrement ? "LSR.W -(A" : "LSR.W (A") + std::to_string(reg) +
                         (predecrement ? ")" : ")+"));
            startFresh({memoryOpcode(Ls, false, predecrement ? 4 : 3, reg)});
            poke16(0x3000, 0x8000);
            cpu.a[reg] = predecrement ? 0x3002 : 0x3000;
            run(0);
            EXPECT_EQ(peek16(0x3000), 0x4000u);
            EXPECT_EQ(cpu.a[reg], predecrement ? 0x3000u : 0x3002u);
        }
    }
}

// After an access error the instruction runs on with its own address: an
// odd address stacks two frames, the second with the new flags and the
// first handler's address as its PC. A step of A7 in user mode goes to the
// user stack pointer; the frames stay.
TEST_F(Shift, MemoryFormsRunOnAfterAccessErrors) {
    const RunOnCase cases[] = {
        {"ASL.W (A0) odd", 0xE1D0, 0x2700, 0, 0x3001, 0x3001, 0x3001, 2, 3, 12},
        {"ASL.W (A0)+ odd: A0 kept", 0xE1D8, 0x2700, 0, 0x3001, 0x3001, 0x3001, 2, 3, 12},
        {"ASL.W -(A0) odd: A0 lowered", 0xE1E0, 0x2700, 0, 0x3003, 0x3001, 0x3001, 2, 3, 14},
        {"ASL.W (A0)+ unmapped: read all ones, bus error on the write, A0 steps", 0xE1D8, 0x2700, 0, 0x200000,
         0x200002, 0x200000, 1, 2, 12},
        {"user ASL.W -(A7) odd: the step goes to USP", 0xE1E7, 0x0000, 7, 0x5001, 0x4FFF, 0x4FFF, 2, 3, 14},
        {"user ASL.W (A7)+ odd: USP kept", 0xE1DF, 0x0000, 7, 0x5001, 0x5001, 0x5001, 2, 3, 12},
    };
    for (const RunOnCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t ssp = runIntoAccessErrors(*this, c, {});
        // The frame of the write holds the flags of the shift of what the
        // read handed back (two top bits set in both cases): X N C.
        const uint32_t value = c.frames == 2 ? faultReadValue() : 0xFFFF;
        ASSERT_EQ(value & 0xC000, 0xC000u);
        EXPECT_EQ(peek16(c.frames == 2 ? ssp - 20 : ssp - 6) & 0x1F, 0x19u);
    }
}

// One handler per count or count register, direction, size, kind and count
// source; one per kind, direction and memory form. Opcodes that share a
// routing key share the handler.
TEST_F(Shift, HandlersInTheTable) {
    std::set<OpHandler> registerHandlers, memoryHandlers;
    for (uint32_t op = 0xE000; op <= 0xEFFF; ++op) {
        const OpFamily f = opcodeFamily(static_cast<uint16_t>(op));
        const OpHandler h = opcodeTable[op];
        if (f == OpFamily::ShiftRegister)
            registerHandlers.insert(h);
        else if (f == OpFamily::ShiftMemory)
            memoryHandlers.insert(h);
        const uint32_t first = op & ~7u;
        if (opcodeHandlerKey(static_cast<uint16_t>(op)) == opcodeHandlerKey(static_cast<uint16_t>(first))) {
            EXPECT_EQ(h, opcodeTable[first]) << std::hex << op;
        }
    }
    EXPECT_EQ(registerHandlers.size(), 384u);
    EXPECT_EQ(memoryHandlers.size(), 56u);
}

} // namespace
} // namespace korvo::test
