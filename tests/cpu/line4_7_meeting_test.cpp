// Where the handlers of lines 4 to 7 meet the frame: a jump out of every
// fetch record followed by an exception, the handler that runs after a
// fetch fault, SR writes next to interrupts and trace, and callbacks that
// end the slice or request an interrupt in the middle of an instruction.
#include <gtest/gtest.h>
#include <vector>
#include "cpu/core.h"
#include "tests/support/single_step.h"

namespace korvo::test {
namespace {

constexpr uint16_t kNop = 0x4E71;

// Instructions are fetched from 0 to 0x7FFF only; data stays in all of RAM.
class Meeting : public SingleStep {
protected:
    void fetchBelow8000() {
        fetch = {{0, 0x7FFF, reinterpret_cast<intptr_t>(ram.data())}, {kRegionEnd, kRegionEnd, 0}};
        install();
    }
};

// The first instruction of the bus-error handler, entered because the PC
// lay in no fetch record, does all its data work.
TEST_F(Meeting, TheHandlerOfAFetchFaultRunsItsFirstInstructionInFull) {
    const struct {
        const char* name;
        std::vector<uint16_t> handler;
        uint32_t a7After;
        uint32_t stored; // the long at the new A7
    } cases[] = {
        {"MOVEM.L D0-D1,-(A7)", {0x48E7, 0xC000}, kSsp - 14 - 8, 0xD0000000},
        {"PEA (A0)", {0x4850}, kSsp - 14 - 4, 0x00003000},
        {"CLR.L -(A7)", {0x42A7}, kSsp - 14 - 4, 0},
        {"NEG.L -(A7)", {0x44A7}, kSsp - 14 - 4, 0xFFFFFFF2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({0x6000, 0x6FFE}); // BRA.W 0x8000
        fetchBelow8000();
        program(vectorHandler(2), c.handler);
        cpu.d[0] = 0xD0000000;
        cpu.a[0] = 0x3000;
        poke32(kSsp - 14 - 4, 0x0000000E);
        run(100); // the branch; the slice is cut
        ASSERT_EQ(cpu.pc, 0x8000u);
        run(0); // the bus error, then the handler's first instruction
        EXPECT_EQ(cpu.a[7], c.a7After);
        EXPECT_EQ(peek32(c.a7After), c.stored);
        EXPECT_EQ(peek32(kSsp - 4), 0x8000u); // the frame below is intact
    }
}

// A branch out of every fetch record, then an exception before the next
// fetch: the exception stacks the target, and its handler runs without a
// bus error of its own; the target faults only when it is fetched.
TEST_F(Meeting, AnExceptionAfterABranchIntoNoRecordClearsTheFetchFault) {
    const struct {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t sr;
        uint32_t a7;        // 0: as reset left it
        bool interrupt;     // the push's callback requests level 5
        int vector;
        uint32_t a7After;   // the active stack pointer at the end
        uint32_t stacked;   // the PC of the exception's frame; 0: not looked at
        uint32_t stackedAt; // where it lies
    } cases[] = {
        {"BSR.S whose push is odd, target fetchable", {0x6120}, 0x0000, 0x7001, false, 3, kSsp - 14, 0x1022,
         kSsp - 4},
        {"BSR.W into no record, push odd", {0x6100, 0x6FFE}, 0x0000, 0x7001, false, 3, kSsp - 14, 0x8000, kSsp - 4},
        {"BRA.W into no record, traced", {0x6000, 0x6FFE}, 0xA700, 0, false, 9, kSsp - 6, 0x8000, kSsp - 4},
        {"BSR.W into no record, traced", {0x6100, 0x6FFE}, 0xA700, 0, false, 9, kSsp - 10, 0x8000, kSsp - 8},
        {"BSR.W into no record, an interrupt requested by its push", {0x6100, 0x6FFE}, 0x2000, 0xFF8100, true,
         29, 0xFF8100 - 4 - 6, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(c.words, c.sr);
        fetchBelow8000();
        if (c.a7)
            cpu.a[7] = c.a7;
        if (c.interrupt)
            onAccess = [](const Access&) { cpuRequestInterrupt(5, -1); };
        for (int i = 0; i < 4; ++i)
            run(0);
        // Each run: the instruction (with its exception), then the handler's
        // NOPs; never the bus-error handler.
        EXPECT_EQ(cpu.pc, vectorHandler(c.vector) + 2 * 3);
        EXPECT_FALSE(cpu.busErrorRequest);
        EXPECT_EQ(cpu.a[7], c.a7After);
        if (c.stacked) {
            EXPECT_EQ(peek32(c.stackedAt), c.stacked);
        }
    }
}

// The bus error that a branch into no fetch record leaves for the next
// fetch is no fault of a callback access later in the same instruction: a
// BSR's push through a callback region holds, and the target faults when
// it is fetched.
TEST_F(Meeting, APushThroughACallbackAfterABranchIntoNoRecordHolds) {
    start({0x6100, 0x6FFE}); // BSR.W 0x8000
    fetchBelow8000();
    cpu.a[7] = 0xFF8100;
    run(0);
    EXPECT_EQ(accesses.size(), 2u);
    EXPECT_EQ(cpu.a[7], 0xFF80FCu);
    EXPECT_EQ(cpu.pc, 0x8000u);
    EXPECT_TRUE(cpu.busErrorRequest);
    run(0);
    EXPECT_EQ(cpu.pc, vectorHandler(2) + 2);
    EXPECT_EQ(cpu.a[7], 0xFF80FCu - 14);
    EXPECT_EQ(accesses[2].value, 0x0000u); // the stacked PC: the target
    EXPECT_EQ(accesses[3].value, 0x8000u);
}

// T written by MOVE to SR while an interrupt becomes due: the interrupt is
// taken first and its handler is not traced; the stacked SR holds T.
TEST_F(Meeting, AnInterruptTakenAfterMoveToSrSetsTBeforeItTraces) {
    start({0x46FC, 0xA000, kNop});
    ASSERT_EQ(cpuRequestInterrupt(4, -1), 0);
    EXPECT_EQ(run(16 + 56 + 4 + 4), 16 + 56 + 4 + 4);
    EXPECT_EQ(cpu.pc, vectorHandler(28) + 4); // two NOPs, no trace
    EXPECT_EQ(peek16(kSsp - 6), 0xA000);
    EXPECT_EQ(peek32(kSsp - 4), 0x1004u);
}

// MOVE (A7)+,SR that clears S: A7 steps before the exchange, so the
// supervisor stack pointer kept aside has stepped.
TEST_F(Meeting, MoveToSrFromTheStackStepsTheSupervisorPointer) {
    start({0x46DF, kNop});
    poke16(kSsp, 0x0000);
    cpu.ASP = 0x5000;
    run(0);
    EXPECT_EQ(cpu.a[7], 0x5000u);
    EXPECT_EQ(cpu.ASP, kSsp + 2);
}

// A callback in the middle of the source read requests an interrupt that
// only the new mask admits: taken at the slice end, after the MOVE.
TEST_F(Meeting, AnInterruptRequestedDuringMoveToSrMeetsTheNewMask) {
    start({0x46D0, kNop, kNop});
    cpu.a[0] = 0xFF8000;
    ioValue = 0x2400;
    onAccess = [](const Access&) { cpuRequestInterrupt(5, -1); };
    run(200);
    EXPECT_EQ(peek32(kSsp - 4), 0x1002u);
    EXPECT_EQ(peek16(kSsp - 6), 0x2400);
    EXPECT_EQ((cpu.sr >> 8) & 7, 5u);
}

// A callback that ends the slice in the middle of a MOVEM: the list is
// finished, with every register's charge, and nothing after it runs.
TEST_F(Meeting, AReleaseInTheMiddleOfMovemFinishesTheList) {
    start({0x48D0, 0x000F, kNop}); // MOVEM.L D0-D3,(A0)
    cpu.a[0] = 0xFF8000;
    int calls = 0;
    onAccess = [&](const Access&) {
        if (++calls == 1)
            cpuReleaseTimeslice();
    };
    EXPECT_EQ(run(1000), 8 + 4 * 8);
    EXPECT_EQ(accesses.size(), 8u);
    EXPECT_EQ(cpu.pc, 0x1004u);
}

// T set by MOVE to SR as the slice runs out while a callback of the same
// instruction parked the budget (its interrupt still masked): the slice
// goes on with that budget, and the instruction after the MOVE is traced.
TEST_F(Meeting, TSetAsTheBudgetRunsOutStillTracesTheNextInstruction) {
    start({0x46D0, kNop, kNop, kNop});
    cpu.a[0] = 0xFF8000;
    ioValue = 0xA700;
    onAccess = [](const Access&) { cpuRequestInterrupt(2, -1); };
    EXPECT_EQ(run(16 + 4 + 36), 16 + 4 + 36);
    EXPECT_EQ(cpu.pc, vectorHandler(9));
    EXPECT_EQ(peek32(kSsp - 4), 0x1004u); // after the first NOP
    EXPECT_EQ(peek16(kSsp - 6), 0xA700);
}

// A branch into no fetch record when the bus-error handler cannot be
// fetched either: the processor halts with the bus error's frame alone;
// nothing is run from the place that could not be fetched.
TEST_F(Meeting, ABranchIntoNoRecordWithAnUnreachableHandlerHalts) {
    start({0x6000, 0x6FFE}); // BRA.W 0x8000
    fetchBelow8000();
    poke32(8, 0x500000);
    run(100);
    int result = 0;
    run(100, &result);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(cpuIsHalted());
    EXPECT_EQ(cpu.a[7], kSsp - 14);
    EXPECT_EQ(peek32(kSsp - 4), 0x8000u);
    EXPECT_EQ(cpu.pc, 0x500001u);
}

} // namespace
} // namespace korvo::test
