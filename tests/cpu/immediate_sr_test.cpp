// ORI, ANDI and EORI to CCR and to SR: the flag bits, the stored system
// byte, the privilege check, and what the SR-write tail does before the
// next instruction (interrupts, trace, a change to user mode).
#include <gtest/gtest.h>
#include <string>
#include "cpu/cpu.h"
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class ImmediateSr : public CpuFixture {};

TEST_F(ImmediateSr, CcrAndSrResults) {
    struct Case {
        const char* name;
        uint16_t op, imm;
        uint32_t srIn, srAfter;
    } const cases[] = {
        {"ORI #$E0,CCR changes nothing", 0x003C, 0x00E0, 0x2715, 0x2715},
        {"ORI #$FF00,CCR ignores the high byte", 0x003C, 0xFF00, 0x2700, 0x2700},
        {"ORI #$1F,CCR", 0x003C, 0x001F, 0x2700, 0x271F},
        {"ANDI #$EF,CCR clears X only", 0x023C, 0x00EF, 0x271F, 0x270F},
        {"EORI #$1F,CCR inverts the five flags", 0x0A3C, 0x001F, 0x2715, 0x270A},
        {"ORI #$1800,SR: bits 12 and 11 stay clear", 0x007C, 0x1800, 0x2700, 0x2700},
        {"ORI #$4000,SR: bit 14 stays clear", 0x007C, 0x4000, 0x2700, 0x2700},
        {"ORI #$001F,SR", 0x007C, 0x001F, 0x2300, 0x231F},
        {"ANDI #$F8FF,SR clears the mask", 0x027C, 0xF8FF, 0x2715, 0x2015},
        {"ANDI #$FFE0,SR clears the flags", 0x027C, 0xFFE0, 0x271F, 0x2700},
        {"EORI #$0500,SR", 0x0A7C, 0x0500, 0x2704, 0x2204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({c.op, c.imm}, c.srIn);
        cpu.pairingCredit = 4;
        EXPECT_EQ(run(0), 20);
        EXPECT_EQ(cpu.sr, c.srAfter);
        EXPECT_EQ(cpu.pc, 0x1004u);
        EXPECT_EQ(cpu.lastInstructionCycles, 20);
        // The CCR forms clear the credit, the SR forms leave it.
        EXPECT_EQ(cpu.pairingCredit, (c.op & 0x40) ? 4 : 0);
    }
}

TEST_F(ImmediateSr, SrFormsInUserModeAreAPrivilegeViolation) {
    for (uint16_t op : {0x007C, 0x027C, 0x0A7C}) {
        SCOPED_TRACE(op);
        startFresh({op, 0xFFFF}, 0x0013);
        cpu.a[7] = 0x5000; // user stack pointer
        const uint32_t ssp = cpu.ASP;
        EXPECT_EQ(run(0), 36);
        EXPECT_EQ(cpu.lastInstructionCycles, 34);
        EXPECT_EQ(cpu.pc, vectorHandler(8));
        EXPECT_EQ(cpu.a[7], ssp - 6);
        EXPECT_EQ(cpu.ASP, 0x5000u);
        EXPECT_EQ(peek16(ssp - 6), 0x0013u); // the SR before the instruction
        EXPECT_EQ(peek32(ssp - 4), 0x1000u); // the instruction's own address
    }
}

TEST_F(ImmediateSr, LoweredMaskTakesAPendingInterruptBeforeTheNextInstruction) {
    startFresh({0x027C, 0xF8FF, 0x0001, 0x0001}); // ANDI #$F8FF,SR; ORI.B #1,D1
    program(vectorHandler(28), {0x0002, 0x0001}); // level-4 autovector: ORI.B #1,D2
    ASSERT_EQ(cpuRequestInterrupt(4, -1), 0);
    const uint32_t ssp = cpu.a[7];
    // 24 cycles: the interrupt is serviced with 4 left, then one instruction
    // of its handler runs.
    EXPECT_EQ(run(24), 20 + 56 + 8);
    EXPECT_EQ(cpu.d[1], 0u);
    EXPECT_EQ(cpu.d[2], 1u);
    EXPECT_EQ(cpu.sr & 0xFF00, 0x2400u);
    EXPECT_EQ(peek32(ssp - 4), 0x1004u); // the instruction after the ANDI
    EXPECT_EQ(peek16(ssp - 6), 0x2000u);
}

TEST_F(ImmediateSr, TraceBitSetByOriTracesTheNextInstruction) {
    startFresh({0x007C, 0x8000, 0x0001, 0x0001}); // ORI #$8000,SR; ORI.B #1,D1
    const uint32_t ssp = cpu.a[7];
    run(28);
    EXPECT_EQ(cpu.d[1], 1u);
    EXPECT_EQ(cpu.pc, vectorHandler(9));
    EXPECT_EQ(peek32(ssp - 4), 0x1008u); // past the traced instruction
    EXPECT_EQ(peek16(ssp - 6), 0xA700u);
    EXPECT_EQ(cpu.sr & 0x8000, 0u);
}

TEST_F(ImmediateSr, AndiClearingTraceIsItselfTraced) {
    startFresh({0x027C, 0x7FFF}, 0xA700);
    program(vectorHandler(9), {0x0001, 0x0001});
    const uint32_t ssp = cpu.a[7];
    // Enough budget that the trace handler's first instruction runs too.
    EXPECT_EQ(run(64), 64);
    EXPECT_EQ(peek32(ssp - 4), 0x1004u);
    EXPECT_EQ(peek16(ssp - 6), 0x2700u);
    EXPECT_EQ(cpu.d[1], 1u); // the trace handler's first instruction ran
}

TEST_F(ImmediateSr, LeavingSupervisorModeSwapsStacksAndListsButKeepsTheFetchRegion) {
    for (uint16_t op : {0x0A7C, 0x027C}) {
        SCOPED_TRACE(op);
        SetUp();
        // The user set has no fetch record at all: an instruction that runs
        // after the switch can only come from the fetch region in use.
        const FetchRegion none{kRegionEnd, kRegionEnd, 0};
        resetAt(0x1000);
        cpu.user.fetch = &none;
        program(0x1000, {op, static_cast<uint16_t>(op == 0x0A7C ? 0x2000 : 0xDFFF), 0x0001, 0x0001});
        cpu.ASP = 0x5000;
        const uint32_t ssp = cpu.a[7];
        run(28);
        EXPECT_EQ(cpu.sr & 0xFF00, 0x0700u);
        EXPECT_EQ(cpu.a[7], 0x5000u);
        EXPECT_EQ(cpu.ASP, ssp);
        EXPECT_EQ(cpu.current.readWord, userReadWord.data());
        EXPECT_EQ(cpu.current.fetch, &none);
        EXPECT_EQ(cpu.d[1], 1u); // ORI.B #1,D1 ran after the switch
        EXPECT_EQ(cpu.pc, 0x1008u);
        EXPECT_EQ(cpu.busErrorRequest, 0);
        cpu.user.fetch = fetch.data();
    }
}

} // namespace
} // namespace korvo::test
