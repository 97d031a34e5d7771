// Once an access of an instruction has raised a bus or address error, the
// rest of the instruction never disturbs the frames the exception stacked:
// a store it still makes into them is dropped, every other store is made,
// and the handler's RTE returns to the instruction after it.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "tests/support/cpu_fixture.h"
#include "tests/support/run_on.h"

namespace korvo::test {
namespace {

class AccessErrorFrames : public CpuFixture {};

// The stacks live at 0x7000-0x7FFF behind reads that fault on demand; the
// supervisor stack pointer is 0x7800, so a bus error's frame fills
// 0x77F2-0x77FF. The bus-error handler is ADDA.W #8,A7; RTE.
TEST_F(AccessErrorFrames, StoresAfterAFaultingReadLeaveTheFrameAndRteReturns) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        bool user;
        uint32_t a0, a1;
        uint32_t faultAt;
        uint32_t uspAfter;
        uint32_t storedAt, stored; // a store outside the frame that is made (0: none)
    } const cases[] = {
        {"ADD.W D0,-(A7)", {0xD167}, false, 0x7100, 0x7200, 0x77FE, 0x6000, 0, 0},
        {"EOR.B D0,-(A7), stepping A7 by 2", {0xB127}, false, 0x7100, 0x7200, 0x77FE, 0x6000, 0, 0},
        {"AND.L D0,-(A7)", {0xC1A7}, false, 0x7100, 0x7200, 0x77FC, 0x6000, 0, 0},
        {"ADD.W D0,-4(A7)", {0xD16F, 0xFFFC}, false, 0x7100, 0x7200, 0x77FC, 0x6000, 0, 0},
        {"ADDI.W #1,-(A7)", {0x0667, 0x0001}, false, 0x7100, 0x7200, 0x77FE, 0x6000, 0, 0},
        {"ORI.B #1,-(A7)", {0x0027, 0x0001}, false, 0x7100, 0x7200, 0x77FE, 0x6000, 0, 0},
        {"ASL.W -(A7)", {0xE1E7}, false, 0x7100, 0x7200, 0x77FE, 0x6000, 0, 0},
        {"ADDX.W -(A0),-(A7): the destination read faults", {0xDF48}, false, 0x7100, 0x7200, 0x77FE, 0x6000, 0, 0},
        {"ABCD -(A0),-(A7): the destination read faults", {0xCF08}, false, 0x7100, 0x7200, 0x77FE, 0x6000, 0, 0},
        {"ADD.W D0,(A0) onto the stacked SR", {0xD150}, false, 0x77FA, 0x7200, 0x77FA, 0x6000, 0, 0},
        {"MOVE.B (A0),(A1) onto the stacked SR", {0x1290}, false, 0x7100, 0x77FA, 0x7100, 0x6000, 0, 0},
        {"MOVE.W (A0),(A7) in user mode: (A7) formed after the fault is the frame", {0x3E90}, true, 0x7100,
         0x7200, 0x7100, 0x7600, 0, 0},
        {"ADD.W D0,-(A7) in user mode writes the user stack", {0xD167}, true, 0x7100, 0x7200, 0x75FE, 0x75FE,
         0x75FE, 0xD165 + 1},
        {"ADDX.W -(A0),-(A1) writes below A1", {0xD348}, false, 0x7100, 0x7200, 0x70FE, 0x6000, 0x71FE, 0xD345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        installFaultingReads(*this, 0x7000, 0x7FFF);
        resetAt(0x1000, c.user ? 0x0000 : 0x2700);
        std::vector<uint16_t> words = c.words;
        words.push_back(0x4E71); // NOP
        const uint32_t next = program(0x1000, words) - 2;
        program(vectorHandler(2), {0xDEFC, 0x0008, 0x4E73}); // ADDA.W #8,A7; RTE
        cpu.a[7] = c.user ? 0x7600 : 0x7800;
        cpu.ASP = c.user ? 0x7800 : 0x6000;
        cpu.a[0] = c.a0;
        cpu.a[1] = c.a1;
        cpu.d[0] = 1;
        armReadBusError(c.faultAt);

        run(0); // the instruction and its bus error
        EXPECT_EQ(cpu.pc, vectorHandler(2));
        EXPECT_EQ(cpu.a[7], 0x77F2u);
        EXPECT_EQ(peek16(0x77F2), (c.words[0] & 0xFFE0) | 5); // status word
        EXPECT_EQ(peek32(0x77F4), c.faultAt);
        EXPECT_EQ(peek16(0x77F8), c.words[0]);
        EXPECT_EQ(peek16(0x77FA), c.user ? 0x0000 : 0x2700); // SR before the instruction
        EXPECT_EQ(peek32(0x77FC), next);
        if (c.storedAt) {
            EXPECT_EQ(peek16(c.storedAt), c.stored);
        }

        run(0); // ADDA.W #8,A7
        run(0); // RTE
        EXPECT_EQ(cpu.pc, next);
        EXPECT_EQ((cpu.sr & 0x2000) == 0, c.user);
        EXPECT_EQ(c.user ? cpu.ASP : cpu.a[7], 0x7800u);
        EXPECT_EQ(c.user ? cpu.a[7] : cpu.ASP, c.uspAfter);
        run(0);
        EXPECT_EQ(cpu.pc, next + 2); // the NOP ran
    }
}

// The guard ends with the faulting instruction: the handler may rewrite
// its own frame (here it steps the stacked PC over the NOP).
TEST_F(AccessErrorFrames, TheHandlerMayRewriteItsFrame) {
    installFaultingReads(*this, 0x7000, 0x7FFF);
    resetAt(0x1000);
    program(0x1000, {0xD167, 0x4E71, 0x4E71}); // ADD.W D0,-(A7); NOP; NOP
    program(vectorHandler(2), {0x54AF, 0x000A, 0xDEFC, 0x0008, 0x4E73}); // ADDQ.L #2,10(A7); ADDA.W #8,A7; RTE
    cpu.a[7] = 0x7800;
    armReadBusError(0x77FE);
    for (int i = 0; i < 4; ++i)
        run(0);
    EXPECT_EQ(cpu.pc, 0x1004u);
    EXPECT_EQ(cpu.a[7], 0x7800u);
}

// With the frame on a callback record, the store that would land in it
// reaches no callback: the only write of the frame's last word is the
// stacking's own.
TEST_F(AccessErrorFrames, AStoreIntoAFrameOnACallbackRecordIsNotMade) {
    startFresh({0xD167}); // ADD.W D0,-(A7)
    cpu.a[7] = 0xFF9000;
    onAccess = [](const Access& a) {
        if (a.kind == 'r' && a.address == 0xFF8FFE)
            cpuRequestBusError();
    };
    run(0);
    EXPECT_EQ(cpu.pc, vectorHandler(2));
    EXPECT_EQ(std::count_if(accesses.begin(), accesses.end(),
                            [](const Access& a) { return a.kind == 'w' && a.address == 0xFF8FFE; }),
              1);
    EXPECT_EQ(accesses.back().address, 0xFF8FF2u); // the status word came last
}

// A store of the run-on into the handler's first word still captures the
// words there first: the handler starts with its old first instruction.
TEST_F(AccessErrorFrames, TheRunOnStoreStillCapturesTheHandlersFirstWords) {
    installFaultingReads(*this, 0x800, 0x8FF);
    resetAt(0x1000);
    program(0x1000, {0xB350}); // EOR.W D1,(A0)
    cpu.a[0] = vectorHandler(2);
    cpu.d[1] = 0xB345 ^ 0x5241; // with the status word 0xB345 it writes ADDQ.W #1,D1
    armReadBusError(vectorHandler(2));
    run(0);
    EXPECT_EQ(peek16(vectorHandler(2)), 0x5241u);
    run(0); // the handler's first instruction: the captured NOP
    EXPECT_EQ(cpu.d[1], 0xB345u ^ 0x5241u);
    EXPECT_EQ(cpu.pc, vectorHandler(2) + 2);
}

// The same, with the handler reached in the same slice: its captured first
// instruction runs on from the faulting one and in full, its A7 step taken.
TEST_F(AccessErrorFrames, TheCapturedFirstInstructionRunsOnInFull) {
    installFaultingReads(*this, 0x800, 0x8FF);
    resetAt(0x1000);
    program(0x1000, {0xB350}); // EOR.W D1,(A0)
    program(vectorHandler(2), {0x1F00, 0x4E72, 0x2700}); // MOVE.B D0,-(A7); STOP #$2700
    cpu.a[0] = vectorHandler(2);
    cpu.d[0] = 0x5A;
    cpu.d[1] = 0x1234;
    armReadBusError(vectorHandler(2));
    const uint32_t frameTop = cpu.a[7] - 14;
    run(1000);
    EXPECT_TRUE(cpuIsStopped());
    EXPECT_EQ(cpu.a[7], frameTop - 2);
    EXPECT_EQ(peek8(frameTop - 2), 0x5A);
}

} // namespace
} // namespace korvo::test
