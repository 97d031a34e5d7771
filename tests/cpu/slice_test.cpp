// The slice loop: budgets, overshoot, parking and release, the cycle time
// that callbacks see, interrupts at the slice boundaries, and trace.
#include <gtest/gtest.h>
#include "cpu/core.h"
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

// Drives the CPU core in slices and checks cycle counts, registers, stacked frames and pending
// interrupts against hand-computed values. A test puts short opcode runs in memory, sets
// registers, then calls run with a budget; the return value is the cycles consumed. Since a filler
// move takes 4 cycles and 2 bytes, the final PC shows how the budget was spent. Device-side
// behaviour is exercised through onAccess, which calls back into the core in the middle of an
// instruction. The last test needs no CPU and checks the rounding arithmetic on a bare Slice.
constexpr uint16_t kMoveD0D1 = 0x1200;       // MOVE.B D0,D1: 4 cycles
constexpr uint16_t kMoveAbsAbs = 0x13F9;     // MOVE.B abs.L,abs.L: 28 cycles
constexpr uint16_t kMoveA0D0 = 0x1010;       // MOVE.B (A0),D0: 8 cycles, read at +4

class SliceLoop : public CpuFixture {
protected:
    // A straight run of 4-cycle moves: the PC tells how many ran.
    void fillMoves(uint32_t from, int n) {
        for (int i = 0; i < n; ++i)
            poke16(from + 2 * i, kMoveD0D1);
    }
};

// An instruction starts while budget remains and then runs to its end. With budget 10, two moves
// use 8 cycles, so a third starts and the slice ends at 12. A budget of zero or less still runs
// one instruction.
TEST_F(SliceLoop, BudgetsRunWholeInstructionsAndCountOvershoot) {
    struct Case {
        const char* name;
        int budget;
        bool longFirst;      // a 28-cycle MOVE first
        uint32_t pcAfter;
        int32_t elapsed;
    } cases[] = {
        {"budget 0 runs one instruction", 0, false, 0x1002, 4},
        {"negative budget runs one instruction", -20, false, 0x1002, 4},
        {"budget 4 against 28 cycles", 4, true, 0x100A, 28},
        {"exact budget", 12, false, 0x1006, 12},
        {"overshoot counted", 10, false, 0x1006, 12},
        {"long budget", 400, false, 0x1000 + 200, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest calls SetUp once per test, so the loop repeats it to set the fixture up anew
        // for each case.
        SetUp();
        resetAt(0x1000);
        fillMoves(0x1000, 300);
        // The long MOVE overwrites the first five filler words, which is why the PC ends at
        // 0x100A.
        if (c.longFirst)
            program(0x1000, {kMoveAbsAbs, 0, 0x3000, 0, 0x3001});
        int result = 0;
        EXPECT_EQ(run(c.budget, &result), c.elapsed);
        EXPECT_EQ(result, kSliceDone);
        EXPECT_EQ(cpu.pc, c.pcAfter);
        EXPECT_EQ(cpu.sliceLength, 0);
        EXPECT_EQ(cpu.savedCycles, -1);
        EXPECT_EQ(cpu.runFlags, 0);
    }
}

TEST_F(SliceLoop, CallbackSeesTheCycleTimeOfItsAccess) {
    resetAt(0x1000);
    // 3 x 28 + 4 x 4 = 100 cycles, then MOVE.B (A0),D0 reading at +4.
    uint32_t a = 0x1000;
    for (int i = 0; i < 3; ++i)
        a = program(a, {kMoveAbsAbs, 0, 0x3000, 0, 0x3001});
    for (int i = 0; i < 4; ++i)
        a = program(a, {kMoveD0D1});
    program(a, {kMoveA0D0, kMoveD0D1});
    cpu.a[0] = 0xFF8000;
    cpu.Odometer = 1000;
    EXPECT_EQ(run(400), 400);
    ASSERT_EQ(accesses.size(), 1u);
    // 1000 at the start, 100 for the seven earlier instructions, and 4 into the MOVE when its read
    // happens.
    EXPECT_EQ(accesses[0].time, 1104);
}

// The release comes during the second instruction, which still completes: 4 + 8 = 12 cycles are
// counted and the other 988 of the budget are not run.
TEST_F(SliceLoop, ReleaseFromACallbackEndsTheSliceAfterTheInstruction) {
    startFresh({kMoveD0D1, kMoveA0D0});
    fillMoves(0x1004, 100);
    cpu.a[0] = 0xFF8000;
    cpu.Odometer = 500;
    onAccess = [](const Access& acc) {
        EXPECT_EQ(acc.time, 508);
        cpuReleaseTimeslice();
        EXPECT_EQ(cpuReadOdometer(), 508); // the cycle time does not move
    };
    int result = 0;
    EXPECT_EQ(run(1000, &result), 12);
    EXPECT_EQ(result, kSliceDone);
    EXPECT_EQ(cpu.pc, 0x1004u);
}

// The request arrives at the read, but the write at +8 still follows before the interrupt is
// taken. Entry is charged to the same budget, and the handler uses what is left.
TEST_F(SliceLoop, InterruptRequestedInACallbackIsTakenAtTheSliceEndAndTheSliceGoesOn) {
    startFresh({0x1290}, 0x2300); // MOVE.B (A0),(A1): two callbacks
    fillMoves(0x1002, 100);
    fillMoves(0x2000, 100);
    // A vector's address is four times its number: 0x45 * 4 = 0x114.
    poke32(0x114, 0x2000);                  // vector 0x45
    cpu.a[0] = 0xFF8000;
    cpu.a[1] = 0xFF8002;
    int calls = 0;
    onAccess = [&calls](const Access& acc) {
        if (calls++ == 0) {
            EXPECT_EQ(acc.time, 4);
            EXPECT_EQ(cpuRequestInterrupt(6, 0x45), 0);
            EXPECT_EQ(cpuReadOdometer(), 4);
        } else {
            EXPECT_EQ(acc.time, 8); // parking moved nothing
        }
    };
    const uint32_t ssp = cpu.a[7];
    // 200 - 12 - 56 leaves 132 cycles, or 33 handler moves, so the PC ends at 0x2042.
    EXPECT_EQ(run(200), 200);
    EXPECT_EQ((cpu.sr >> 8) & 7, 6u);
    EXPECT_EQ(peek32(ssp - 4), 0x1002u);   // the PC after the MOVE
    EXPECT_EQ(peek16(ssp - 6) & 0x0700, 0x0300);
    // 12 for the MOVE, 56 for the interrupt, the rest in the handler.
    EXPECT_EQ(cpu.pc, 0x2000u + 2 * ((200 - 12 - 56) / 4));
    // Entry 0 is a bit mask of pending levels, bit n for level n; taking level 6 clears 0x40.
    EXPECT_EQ(cpu.interrupts[0] & 0x40, 0);
}

TEST_F(SliceLoop, InterruptsByPriorityAndMask) {
    struct Case {
        const char* name;
        uint32_t sr;
        // Vector -1 asks for the autovector, 24 + level, and -2 for the spurious vector 24; other
        // values here are used as given.
        std::vector<std::pair<int, int>> requests; // level, vector
        int takenLevel;                            // 0: none
        uint32_t vector;
    } cases[] = {
        {"highest pending first", 0x2000, {{2, -1}, {5, 0x40}}, 5, 0x40},
        {"masked level waits", 0x2600, {{6, -1}}, 0, 0},
        {"level 7 ignores the mask", 0x2700, {{7, -1}}, 7, 31},
        {"spurious vector", 0x2000, {{3, -2}}, 3, 24},
        {"autovector", 0x2100, {{4, -1}}, 4, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        resetAt(0x1000, c.sr);
        fillMoves(0x1000, 8);
        for (auto [level, vector] : c.requests)
            EXPECT_EQ(cpuRequestInterrupt(level, vector), 0);
        if (c.takenLevel)
            fillMoves(vectorHandler(c.vector), 1);
        // Read before run, because interrupt entry moves A7 down as it stacks the PC and SR.
        const uint32_t ssp = cpu.a[7];
        const int32_t elapsed = run(0);
        if (!c.takenLevel) {
            EXPECT_EQ(elapsed, 4);
            EXPECT_EQ(cpu.pc, 0x1002u);
            continue;
        }
        EXPECT_EQ(elapsed, 56 + 4);
        EXPECT_EQ((cpu.sr >> 8) & 7, static_cast<uint32_t>(c.takenLevel));
        // The interrupt is taken before the first instruction, so the stacked PC is still the
        // start address. Budget 0 then runs one handler move.
        EXPECT_EQ(peek32(ssp - 4), 0x1000u);
        EXPECT_EQ(cpu.pc, vectorHandler(c.vector) + 2);
    }
}

// Result 2 rejects a level or vector out of range, 0 accepts, and 1 reports that the level is
// already pending.
TEST_F(SliceLoop, InterruptRequestArguments) {
    resetAt(0x1000);
    EXPECT_EQ(cpuRequestInterrupt(0, -1), 2);
    EXPECT_EQ(cpuRequestInterrupt(8, -1), 2);
    EXPECT_EQ(cpuRequestInterrupt(3, 256), 2);
    EXPECT_EQ(cpuRequestInterrupt(3, -3), 2);
    EXPECT_EQ(cpuRequestInterrupt(2, -1), 0);
    EXPECT_EQ(cpu.interrupts[2], 26);
    EXPECT_EQ(cpuRequestInterrupt(2, 0x40), 1);
    EXPECT_EQ(cpu.interrupts[2], 26);   // the first request's vector stays
    EXPECT_EQ(cpuRequestInterrupt(5, -2), 0);
    EXPECT_EQ(cpu.interrupts[5], 24);
}

// Both levels exceed mask 3, but taking level 5 raises the mask to 5, so level 4 has to wait. The
// 56 entry cycles go onto the Odometer although no slice runs.
TEST_F(SliceLoop, FlushTakesOneInterruptBetweenSlices) {
    resetAt(0x1000, 0x2300);
    cpu.Odometer = 100;
    cpuRequestInterrupt(4, -1);
    cpuRequestInterrupt(5, -1);
    cpuFlushInterrupts();
    EXPECT_EQ(cpu.Odometer, 156);
    EXPECT_EQ(cpu.pc, vectorHandler(29));
    EXPECT_EQ((cpu.sr >> 8) & 7, 5u);
    EXPECT_EQ(cpu.interrupts[0] & 0x10, 0x10); // level 4 still pending
    EXPECT_EQ(peek32(cpu.a[7] + 2), 0x1000u);
}

TEST_F(SliceLoop, TraceTakesOneInstructionThenTheHandlerRunsOnTheParkedBudget) {
    resetAt(0x1000, 0xA700);
    fillMoves(0x1000, 8);
    fillMoves(vectorHandler(9), 40);
    const uint32_t ssp = cpu.a[7];
    EXPECT_EQ(run(100), 100);
    EXPECT_EQ(peek32(ssp - 4), 0x1002u);         // the next instruction
    EXPECT_EQ(peek16(ssp - 6) & 0x8000, 0x8000); // T in the stacked SR
    // Trace entry clears T, so the handler is not traced itself. After 4 + 36 cycles the remaining
    // 60 run 15 of its moves.
    EXPECT_EQ(cpu.sr & 0x8000, 0u);
    EXPECT_EQ(cpu.pc, vectorHandler(9) + 2 * ((100 - 4 - 36) / 4));
}

TEST_F(SliceLoop, FailedFetchLookupAtTheSliceStartRaisesABusErrorAndCutsTheSlice) {
    resetAt(0x1000);
    cpu.pc = 0x500000;                    // no fetch record
    fillMoves(vectorHandler(2), 4);
    const uint32_t ssp = cpu.a[7];
    int result = 0;
    // Only the bus error entry and one handler move are counted; the rest of the 1000 is dropped.
    EXPECT_EQ(run(1000, &result), 56 + 4);
    EXPECT_EQ(result, kSliceDone);
    EXPECT_EQ(peek32(ssp - 4), 0x500000u);
    EXPECT_EQ(cpu.pc, vectorHandler(2) + 2); // one handler instruction ran
}

// The charge is taken from cyclesLeft + 1, the result is rounded down to a multiple of 4, and one
// is subtracted again. Rounding goes toward minus infinity, so -5 becomes -8, not -4.
TEST(RoundedCharging, EndsOnTheGridOfTheRemainingCount) {
    // cyclesLeft is the remaining count less one.
    const struct {
        int32_t cyclesLeft, charge, after;
    } cases[] = {
        {9, 8, -1},    // 10 - 8 = 2 rounds down to 0
        {15, 6, 7},    // 16 - 6 = 10 rounds down to 8
        {0, 6, -9},    // 1 - 6 = -5 rounds down to -8
        {-3, 6, -9},   // -2 - 6 = -8 stays
        {-1, 34, -37}, // 0 - 34 = -34 rounds down to -36
        {12, 4, 7},    // 13 - 4 = 9 rounds down to 8
        {-100, 8, -109}, // -99 - 8 = -107 rounds down to -108
    };
    for (const auto& c : cases) {
        korvo::Slice s{};
        s.cyclesLeft = c.cyclesLeft;
        chargeRounded(s, c.charge);
        EXPECT_EQ(s.cyclesLeft, c.after) << c.cyclesLeft << " - " << c.charge;
    }
}

} // namespace
} // namespace korvo::test
