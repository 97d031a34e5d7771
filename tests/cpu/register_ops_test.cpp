// SWAP, EXT, TAS and CHK: results and flags, cycles and credit, the
// accesses of TAS, the CHK trap and the fault rule for both.
#include <gtest/gtest.h>
#include <vector>
#include "cpu/core.h"
#include "tests/support/single_step.h"

namespace korvo::test {
namespace {

// The tests run one instruction per row through the shared single-step helpers and check what it
// leaves in registers, memory, the exception frame and the cycle counters. Plain RAM serves for
// results and costs, while addresses from 0xFF8000 go through a callback that records each access
// and can add wait states or ask for a bus error. CHK is tried both in range and trapping, because
// the two outcomes differ in cost, credit and final PC. A credit of 4 is preset wherever its loss
// or survival is part of the check.
class RegisterOps : public SingleStep {};

// All four instructions keep X and clear V and C. TAS takes N and Z from the byte as it was before
// bit 7 is set, so a 0 leaves 0x80 in the register and still sets Z.
TEST_F(RegisterOps, SwapExtAndTasOnD0) {
    const D0Case cases[] = {
        {"SWAP of 0x00008000", 0x4840, 0x1F, 0x00008000, 0x80000000, 0x18},
        {"SWAP of bit 31 alone", 0x4840, 0x00, 0x80000000, 0x00008000, 0x00},
        {"SWAP of 0", 0x4840, 0x13, 0x00000000, 0x00000000, 0x14},
        {"EXT.W of 0xF0 keeps bits 31-16", 0x4880, 0x00, 0x123400F0, 0x1234FFF0, 0x08},
        {"EXT.W: Z from the word although the register is not 0", 0x4880, 0x10, 0xFFFF0100, 0xFFFF0000, 0x14},
        {"EXT.L of 0xFFF0", 0x48C0, 0x03, 0x0000FFF0, 0xFFFFFFF0, 0x08},
        {"EXT.L of 0x7FFF", 0x48C0, 0x00, 0xFFFF7FFF, 0x00007FFF, 0x00},
        {"TAS of 0 sets bit 7 and Z, keeps X", 0x4AC0, 0x1B, 0x12345600, 0x12345680, 0x14},
        {"TAS of 0x80", 0x4AC0, 0x00, 0x00000080, 0x00000080, 0x08},
    };
    checkD0Cases(cases);
}

TEST_F(RegisterOps, RegisterFormsCost4AndClearTheCredit) {
    for (uint16_t op : {0x4840, 0x4880, 0x48C0, 0x4AC0}) {
        SCOPED_TRACE(op);
        start({op});
        cpu.pairingCredit = 4;
        EXPECT_EQ(run(0), 4);
        EXPECT_EQ(cpu.lastInstructionCycles, 4);
        EXPECT_EQ(cpu.pairingCredit, 0);
    }
}

// The flags come from the old byte: 0x80 gives N and 0 gives Z, each with the X set before. The
// credit survives where the count is rounded up, as 18 to 20, and not where it is already a
// multiple of 4.
TEST_F(RegisterOps, TasOnMemory) {
    // The byte at 0x3000 is 0x80, the one at 0x3001 is 0; X is set before.
    struct Case {
        FormCase form;
        uint32_t ccr;
    } cases[] = {
        {{"(A0) on 0x80 writes 0x80 back", {0x4AD0}, 0x3000, 20, 18, true, 0, 0x3000}, 0x18},
        {{"(A0)+ steps 1", {0x4AD8}, 0x3000, 20, 18, true, 0, 0x3001}, 0x18},
        {{"at an odd address like any other", {0x4AE8, 0x0001}, 0x3001, 24, 22, true, 0, 0x3000}, 0x14},
        {{"(A7)+ steps 2", {0x4ADF}, 0x8000, 20, 18, true, 7, 0x8002}, 0x14},
        {{"-(A7) tests A7 - 2", {0x4AE7}, 0x7FFE, 20, 20, false, 7, 0x7FFE}, 0x14},
        {{"-(A0) steps 1", {0x4AE0}, 0x2FFF, 20, 20, false, 0, 0x2FFF}, 0x14},
        {{"d8(A0,D1.W)", {0x4AF0, 0x1000}, 0x3002, 24, 24, false, 0, 0x3000}, 0x14},
        {{"abs.W", {0x4AF8, 0x3000}, 0x3000, 24, 22, true, 0, 0x3000}, 0x18},
        {{"abs.L", {0x4AF9, 0x0000, 0x3001}, 0x3001, 28, 26, true, 0, 0x3000}, 0x14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.name);
        runFormCase(c.form, 0x10, [this] { poke16(0x3000, 0x8000); });
        // Both starting values end as 0x80, so only the flags tell which byte was tested.
        EXPECT_EQ(peek8(c.form.address), 0x80);
        EXPECT_EQ(cpu.sr & 0x1F, c.ccr);
    }
}

// One read, then one write with the same time; wait states that the read's
// callback charges move the write and lengthen the instruction.
TEST_F(RegisterOps, TasReadThenWriteOnARegion) {
    for (int wait : {0, 4}) {
        SCOPED_TRACE(wait);
        start({0x4AD0});
        // An odd address is fine here, because TAS accesses a single byte.
        cpu.a[0] = 0xFF8001;
        ioValue = 0x01;
        // Only the read charges the wait, so a delay of 4 has to show up as a write at time 4 and
        // a total of 24.
        onAccess = [wait](const Access& a) {
            if (a.kind == 'r')
                cpu.savedCycles -= wait;
        };
        EXPECT_EQ(run(0), 20 + wait);
        ASSERT_EQ(accesses.size(), 2u);
        EXPECT_EQ(accesses[0].kind, 'r');
        EXPECT_EQ(accesses[0].time, 0);
        EXPECT_EQ(accesses[1].kind, 'w');
        EXPECT_EQ(accesses[1].value, 0x81u);
        EXPECT_EQ(accesses[1].time, wait);
        EXPECT_EQ(accesses[1].ioMarker, kIoMarkerSet);
    }
}

// The two errors strike at different points. In the first the flags are already those of the byte
// read when the write fails; in the second the read itself fails and the old flags stay. Both cost
// the full 20 plus 56 for the exception, and neither steps A0.
TEST_F(RegisterOps, TasFaults) {
    // Unmapped: reads 0xFF (N set), then the write raises the bus error.
    start({0x4AD8}, 0x04);
    cpu.a[0] = 0x500000;
    EXPECT_EQ(run(0), 20 + 56);
    EXPECT_EQ(cpu.pc, vectorHandler(2));
    EXPECT_EQ(cpu.a[0], 0x500000u);
    EXPECT_EQ(cpu.sr & 0x1F, 0x08u);
    EXPECT_EQ(peek16(kSsp - 6) & 0x1F, 0x08);
    // A read that asks for a bus error: no flags, no write.
    start({0x4AD8}, 0x04);
    cpu.a[0] = 0xFF8001;
    // The callback would object to a write as well, so the single recorded access below shows that
    // none was attempted.
    onAccess = [](const Access&) { cpuRequestBusError(); };
    EXPECT_EQ(run(0), 20 + 56);
    EXPECT_EQ(accesses.size(), 1u);
    EXPECT_EQ(cpu.a[0], 0xFF8001u);
    EXPECT_EQ(cpu.sr & 0x1F, 0x04u);
}

// Both operands are signed words, and D0 is tested against 0 before the bound. N tells the two
// traps apart: set when D0 is negative, clear when it is above the bound. With 0xFFFD, which is
// -3, both 0 and -1 are too high, yet -1 sets N because the first test already catches it. Z, V
// and C end clear and X is kept.
TEST_F(RegisterOps, ChkBounds) {
    // CHK D1,D0 with the bound in D1's low word; X set before.
    struct Case {
        const char* name;
        uint32_t d0;
        uint32_t d1;
        bool traps;
        bool negative;
    } cases[] = {
        {"equal to the bound", 5, 5, false, false},
        {"zero", 0, 5, false, false},
        {"above the bound", 6, 5, true, false},
        {"low word 0xFFFF is -1, whatever the high word", 0x0000FFFF, 5, true, true},
        {"high word all ones, low word 5", 0xFFFF0005, 0x00000005, false, false},
        {"negative bound, 0", 0, 0xFFFD, true, false},
        {"negative bound, -1: the test against 0 comes first", 0xFFFF, 0xFFFD, true, true},
        {"bound from the low word only", 0x7000, 0xFFFF7FFF, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({0x4181, 0x4E71}, 0x1F);
        cpu.d[0] = c.d0;
        cpu.d[1] = c.d1;
        cpu.pairingCredit = 4;
        // In range the count of 10 is charged as 12 and the credit stays; the trap's 40 needs no
        // rounding and clears it.
        EXPECT_EQ(run(0), c.traps ? 40 : 12);
        EXPECT_EQ(cpu.lastInstructionCycles, c.traps ? 40 : 10);
        EXPECT_EQ(cpu.pairingCredit, c.traps ? 0 : 4);
        EXPECT_EQ(cpu.sr & 0x1F, c.negative ? 0x18u : 0x10u);
        EXPECT_EQ(cpu.pc, c.traps ? vectorHandler(6) : 0x1002u);
        EXPECT_EQ(cpu.d[0], c.d0);
        if (c.traps) {
            // The trap stacks the address of the following instruction, so a return from it does
            // not run the CHK again.
            EXPECT_EQ(peek32(kSsp - 4), 0x1002u);
            EXPECT_EQ(peek16(kSsp - 6) & 0x1F, c.negative ? 0x18 : 0x10);
        }
    }
}

// A trap adds 30 to the unrounded count of each form, as 10 to 40 or 16 to 46. This moves the
// count on or off a multiple of 4, so a form that keeps the credit in range loses it on a trap,
// and the other way round.
TEST_F(RegisterOps, ChkFormsTrapCyclesAndCredit) {
    // D0 = 7 against a bound of 3 (trap) or 9 (none); A0 = 0x3002, D1 = 2.
    struct Case {
        const char* name;
        std::vector<uint16_t> words; // the bound's word is patched per run
        // A value of 1 stands for D2; anything larger is a memory address.
        uint32_t boundAt;           // 0: the immediate word
        int noTrap, noTrapCost;
        bool noTrapKeeps;
        int trap, trapCost;
        bool trapKeeps;
    } cases[] = {
        {"CHK D2,D0", {0x4182}, 1, 10, 12, true, 40, 40, false},
        {"CHK (A0),D0", {0x4190}, 0x3002, 14, 16, true, 44, 44, false},
        {"CHK -(A0),D0", {0x41A0}, 0x3000, 16, 16, false, 46, 48, true},
        {"CHK d8(A0,D1.W),D0", {0x41B0, 0x1000}, 0x3004, 20, 20, false, 50, 52, true},
        {"CHK abs.L,D0 stacks the address after both words", {0x41B9, 0x0000, 0x3002}, 0x3002, 22, 24, true, 52, 52,
         false},
        {"CHK d8(PC,D1.W),D0", {0x41BB, 0x1000}, 0x1004, 20, 20, false, 50, 52, true},
        {"CHK #imm,D0 stacks the address after the immediate", {0x41BC, 0x0000}, 0, 14, 16, true, 44, 44, false},
    };
    for (const Case& c : cases) {
        for (bool trap : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (trap ? " trap" : " in range"));
            // The bound must be stored after this call, because the immediate form overwrites one
            // of the instruction words it has just loaded.
            start(c.words);
            const uint16_t bound = trap ? 3 : 9;
            if (c.boundAt == 0)
                poke16(0x1002, bound);
            else if (c.boundAt == 1)
                cpu.d[2] = 0xABCD0000 | bound;
            else
                poke16(c.boundAt, bound);
            cpu.d[0] = 7;
            cpu.d[1] = 2;
            cpu.a[0] = 0x3002;
            cpu.pairingCredit = 4;
            // Extension words count too: the abs.L form has three words, so the next instruction
            // is at 0x1006. Trapping or not, this is the address the instruction must have
            // advanced to.
            const uint32_t next = 0x1000 + 2 * static_cast<uint32_t>(c.words.size());
            EXPECT_EQ(run(0), trap ? c.trapCost : c.noTrapCost);
            EXPECT_EQ(cpu.lastInstructionCycles, trap ? c.trap : c.noTrap);
            EXPECT_EQ(cpu.pairingCredit, (trap ? c.trapKeeps : c.noTrapKeeps) ? 4 : 0);
            EXPECT_EQ(cpu.pc, trap ? vectorHandler(6) : next);
            if (trap) {
                EXPECT_EQ(peek32(kSsp - 4), next);
            }
        }
    }
}

// An odd address stops the instruction before any comparison, with flags and A0 as they were. An
// unmapped read raises no exception of its own here, so CHK goes on with the all-ones word as its
// bound.
TEST_F(RegisterOps, ChkWhoseBoundReadFaults) {
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t a0;
        int vector;
        int32_t consumed;
        int last;
    } cases[] = {
        {"(A0)+ odd: no trap, A0 kept", 0x4198, 0x3001, 3, 56 + 16, 14},
        {"-(A0) odd", 0x41A0, 0x3001, 3, 56 + 16, 16},
        {"an unmapped bound is -1: always a trap", 0x4190, 0x500000, 6, 44, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({c.opcode}, 0x0F);
        cpu.a[0] = c.a0;
        // Against a bound of -1 a D0 of 0 is too high, and a negative D0 would fail the first
        // test, so no value is in range. As 0 is not negative, the trap leaves N clear and the
        // flags go from 0x0F to 0.
        cpu.d[0] = 0;
        EXPECT_EQ(run(0), c.consumed);
        EXPECT_EQ(cpu.lastInstructionCycles, c.last);
        EXPECT_EQ(cpu.pc, vectorHandler(c.vector));
        EXPECT_EQ(cpu.a[0], c.a0);
        EXPECT_EQ(cpu.sr & 0x1F, c.vector == 6 ? 0x00u : 0x0Fu);
    }
}

} // namespace
} // namespace korvo::test
