// EXG: every form, A7 as the active stack pointer, the rounded 6 cycles
// and the pairing credit it leaves.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class Exg : public CpuFixture {};

TEST_F(Exg, EveryFormWithA7AsTheActiveStackPointer) {
    struct Case {
        const char* name;
        uint16_t op;
        uint32_t sr;
        // after: d0, d7, a0, a7 (the active stack pointer) from d0 = 1,
        // d7 = 0xFFFFFFFF, a0 = 0xA0, a7 = 0xA7; ASP stays 0x5555
        uint32_t d0, d7, a0, a7;
    } const cases[] = {
        {"EXG D0,D7", 0xC147, 0x2700, 0xFFFFFFFF, 1, 0xA0, 0xA7},
        {"EXG D7,D7", 0xCF47, 0x2700, 1, 0xFFFFFFFF, 0xA0, 0xA7},
        {"EXG A7,A0 supervisor", 0xCF48, 0x2700, 1, 0xFFFFFFFF, 0xA7, 0xA0},
        {"EXG A7,A0 user", 0xCF48, 0x0000, 1, 0xFFFFFFFF, 0xA7, 0xA0},
        {"EXG A0,A0", 0xC148, 0x2700, 1, 0xFFFFFFFF, 0xA0, 0xA7},
        {"EXG D0,A7 supervisor", 0xC18F, 0x271F, 0xA7, 0xFFFFFFFF, 0xA0, 1},
        {"EXG D7,A0 user", 0xCF88, 0x001F, 1, 0xA0, 0xFFFFFFFF, 0xA7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({c.op}, c.sr);
        cpu.d[0] = 1;
        cpu.d[7] = 0xFFFFFFFF;
        cpu.a[0] = 0xA0;
        cpu.a[7] = 0xA7;
        cpu.ASP = 0x5555;
        run(0);
        EXPECT_EQ(cpu.d[0], c.d0);
        EXPECT_EQ(cpu.d[7], c.d7);
        EXPECT_EQ(cpu.a[0], c.a0);
        EXPECT_EQ(cpu.a[7], c.a7);
        EXPECT_EQ(cpu.ASP, 0x5555u);
        EXPECT_EQ(cpu.sr & 0xFF1F, c.sr); // no flag changes
    }
}

TEST_F(Exg, SixCyclesRoundedAndACreditOfFour) {
    // EXG D0,D1 then a NOP: from a budget of 12 EXG leaves 4 for the NOP;
    // from 4 it leaves -4 (4 - 6 rounded down) and the slice ends.
    struct Case {
        int budget;
        int consumed;
        uint32_t pcAfter;
    } const cases[] = {
        {12, 12, 0x1004}, {8, 8, 0x1002}, {6, 6, 0x1002}, {5, 9, 0x1002}, {4, 8, 0x1002},
    };
    for (int credit : {0, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.budget) + ", credit " + std::to_string(credit));
            startFresh({0xC141, 0x4E71});
            cpu.pairingCredit = credit;
            cpu.lastInstructionCycles = 99;
            EXPECT_EQ(run(c.budget), c.consumed);
            EXPECT_EQ(cpu.pc, c.pcAfter);
            const bool exgLast = c.pcAfter == 0x1002; // else the NOP ran after it
            EXPECT_EQ(cpu.pairingCredit, exgLast ? 4 : 0);
            EXPECT_EQ(cpu.lastInstructionCycles, exgLast ? 6 : 4);
        }
    }
    // EXG then MOVE.B -(A1),D1 (12 less the credit): 16 together.
    startFresh({0xC141, 0x1221});
    cpu.a[1] = 0x3001;
    EXPECT_EQ(run(16), 16);
    EXPECT_EQ(cpu.pc, 0x1004u);
}

} // namespace
} // namespace korvo::test
