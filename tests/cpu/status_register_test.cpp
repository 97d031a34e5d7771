// MOVE from SR, MOVE to CCR and MOVE to SR: packing and unpacking, the
// masked system byte, the privilege test, the stack and region-list switch,
// the interrupt and trace that a new SR lets in, cycles and credit, the
// capture of the immediate word, and a source that faults.
#include <gtest/gtest.h>
#include <vector>
#include "cpu/core.h"
#include "tests/support/single_step.h"

namespace korvo::test {
namespace {

class StatusRegister : public SingleStep {};

// A0 = 0x3000 holding 0xA71F, D1 = 2, A7 = 0x8000; a credit of 4 before.
TEST_F(StatusRegister, FormsCyclesAndCredit) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        int32_t consumed;
        int last;
        bool creditKept;
        uint32_t srAfter;
    } cases[] = {
        {"MOVE SR,D0", {0x40C0}, 8, 6, true, 0x2704},
        {"MOVE SR,(A0)", {0x40D0}, 12, 12, false, 0x2704},
        {"MOVE SR,-(A7)", {0x40E7}, 16, 14, true, 0x2704},
        {"MOVE SR,(A7)+", {0x40DF}, 12, 12, false, 0x2704},
        {"MOVE SR,d8(A0,D1.W)", {0x40F0, 0x1000}, 20, 18, true, 0x2704},
        {"MOVE SR,abs.L", {0x40F9, 0x0000, 0x4000}, 20, 20, false, 0x2704},
        {"MOVE D0,CCR", {0x44C0}, 12, 12, false, 0x2715},
        {"MOVE (A0),CCR", {0x44D0}, 16, 16, false, 0x271F},
        {"MOVE -(A0),CCR", {0x44E0}, 20, 18, true, 0x2700},
        {"MOVE d8(PC,D1.W),CCR", {0x44FB, 0x1000}, 24, 22, true, 0x2700},
        {"MOVE #imm,CCR ignores the high byte and bits 7-5", {0x44FC, 0xFFEA}, 16, 16, false, 0x270A},
        {"MOVE D0,SR keeps the credit", {0x46C0, 0x4E71}, 12, 12, true, 0x0715},
        {"MOVE (A0),SR keeps the credit", {0x46D0, 0x4E71}, 16, 16, true, 0xA71F},
        {"MOVE #$3FFF,SR drops bits 14, 12 and 11", {0x46FC, 0x3FFF}, 16, 16, true, 0x271F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.words, 0x04);
        cpu.a[0] = 0x3000;
        poke16(0x3000, 0xA71F);
        poke16(0x2FFE, 0x0000);
        poke16(0x1006, 0x0000);
        cpu.d[0] = 0x12340715;
        cpu.d[1] = 2;
        cpu.a[7] = 0x8000;
        cpu.pairingCredit = 4;
        EXPECT_EQ(run(0), c.consumed);
        EXPECT_EQ(cpu.lastInstructionCycles, c.last);
        EXPECT_EQ(cpu.pairingCredit, c.creditKept ? 4 : 0);
        EXPECT_EQ(cpu.sr, c.srAfter);
    }
}

TEST_F(StatusRegister, MoveFromSrStoresAndSteps) {
    // User mode with X and C set.
    startFresh({0x40C3, 0x40E7, 0x40D0}, 0x0011);
    cpu.d[3] = 0xABCD0000;
    cpu.a[7] = 0x7000;
    cpu.a[0] = 0xFF8000;
    EXPECT_EQ(run(0), 8); // in user mode too
    EXPECT_EQ(cpu.d[3], 0xABCD0011u);
    run(0);
    EXPECT_EQ(cpu.a[7], 0x6FFEu);
    EXPECT_EQ(peek16(0x6FFE), 0x0011);
    run(0);
    ASSERT_EQ(accesses.size(), 1u); // a write and no read
    EXPECT_EQ(accesses[0].kind, 'w');
    EXPECT_EQ(accesses[0].value, 0x0011u);
}

TEST_F(StatusRegister, AfterMoveToSrAllOfItReadsBackMasked) {
    start({0x46FC, 0x7FFF, 0x40C0});
    run(0);
    run(0);
    EXPECT_EQ(cpu.d[0] & 0xFFFF, 0x271Fu);
}

// The user fetch list holds no record: the instruction after the switch
// still runs from the fetch window cached in supervisor mode.
TEST_F(StatusRegister, ClearingSSwitchesStackAndListsButNotTheFetchWindow) {
    start({0x46FC, 0x0700, 0x4E71});
    const FetchRegion none[] = {{kRegionEnd, kRegionEnd, 0}};
    cpu.user.fetch = none;
    cpu.a[7] = 0x9000;
    cpu.ASP = 0x5000;
    EXPECT_EQ(run(16 + 4), 16 + 4);
    EXPECT_EQ(cpu.pc, 0x1006u); // the NOP ran
    EXPECT_FALSE(cpu.busErrorRequest);
    EXPECT_EQ(cpu.a[7], 0x5000u);
    EXPECT_EQ(cpu.ASP, 0x9000u);
    EXPECT_EQ(cpu.current.readWord, cpu.user.readWord);
    EXPECT_NE(cpu.current.readWord, cpu.supervisor.readWord);
    EXPECT_EQ(cpu.sr, 0x0700u);
}

TEST_F(StatusRegister, ALoweredMaskLetsAPendingInterruptInBeforeTheNextInstruction) {
    start({0x46FC, 0x2000, 0x4E71});
    ASSERT_EQ(cpuRequestInterrupt(4, -1), 0);
    EXPECT_EQ(run(0), 16 + 56);
    EXPECT_EQ(cpu.pc, vectorHandler(28));
    EXPECT_EQ(peek32(kSsp - 4), 0x1004u); // the NOP has not run
    EXPECT_EQ(peek16(kSsp - 6), 0x2000);
}

TEST_F(StatusRegister, TSetByMoveToSrTracesTheNextInstruction) {
    start({0x46FC, 0xA700, 0x4E71, 0x4E71});
    EXPECT_EQ(run(16 + 4 + 36), 16 + 4 + 36);
    EXPECT_EQ(cpu.pc, vectorHandler(9));
    EXPECT_EQ(peek32(kSsp - 4), 0x1006u); // after the one NOP
    EXPECT_EQ(peek16(kSsp - 6), 0xA700);
}

TEST_F(StatusRegister, MoveToSrInUserModeIsAPrivilegeViolation) {
    startFresh({0x46FC, 0x2700}, 0x000A);
    for (int i = 0; i < 7; ++i)
        cpu.d[i] = cpu.a[i] = 0x1111 * i;
    cpu.pairingCredit = 4;
    EXPECT_EQ(run(0), 36);
    EXPECT_EQ(cpu.pc, vectorHandler(8));
    EXPECT_EQ(peek32(kSsp - 4), 0x1000u); // the opcode, its word not consumed
    EXPECT_EQ(peek16(kSsp - 6), 0x000A);
    EXPECT_EQ(cpu.pairingCredit, 4);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(cpu.d[i], 0x1111u * i);
        EXPECT_EQ(cpu.a[i], 0x1111u * i);
    }
}

TEST_F(StatusRegister, ASourceThatFaultsLoadsNothing) {
    struct Case {
        const char* name;
        uint16_t opcode;
        int32_t consumed;
    } cases[] = {
        {"MOVE (A0)+,SR", 0x46D8, 56 + 16},
        {"MOVE (A0)+,CCR", 0x44D8, 56 + 16},
        {"MOVE -(A0),SR", 0x46E0, 56 + 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({c.opcode}, 0x0A);
        cpu.a[0] = 0x3001;
        cpu.ASP = 0x5000;
        EXPECT_EQ(run(0), c.consumed);
        EXPECT_EQ(cpu.pc, vectorHandler(3));
        EXPECT_EQ(cpu.a[0], 0x3001u);
        EXPECT_EQ(cpu.sr, 0x270Au);
        EXPECT_EQ(cpu.a[7], kSsp - 14);
        EXPECT_EQ(cpu.ASP, 0x5000u);
    }
}

TEST_F(StatusRegister, AnUnmappedSourceReadsAllOnes) {
    start({0x46F9, 0x0050, 0x0000, 0x4E71});
    run(0);
    EXPECT_EQ(cpu.sr & 0xFFFF, 0xA71Fu);
}

// PEA (A2) at 0x1000 pushes 0x001F0000 over the immediate word of the MOVE
// behind it after capturing the MOVE's opcode and its old immediate 0x0000.
TEST_F(StatusRegister, TheImmediateComesFromTheCapture) {
    for (uint16_t op : {0x44FC, 0x46FC}) {
        SCOPED_TRACE(op);
        start({0x4852, op, 0x2000}, 0x0A);
        cpu.a[2] = 0x001F0000;
        cpu.a[7] = 0x1008;
        run(0);
        run(0);
        EXPECT_EQ(peek16(0x1004), 0x001F);
        EXPECT_EQ(cpu.sr & 0x1F, 0u);
    }
}

} // namespace
} // namespace korvo::test
