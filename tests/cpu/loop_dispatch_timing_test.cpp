// Cycle accounting where the slice loop takes over the dispatch: a store into
// the next instruction's words and a reset hook that writes behind the RESET.
// What runs and when must be what it is when nothing hands the dispatch over.
#include <gtest/gtest.h>
#include <cstring>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class LoopDispatchTiming : public CpuFixture {};

constexpr uint16_t kNop = 0x4E71;
constexpr uint16_t kMoveqOneD0 = 0x7001;

// Each handler charges on the 4-cycle grid of the remaining count, so an
// instruction that starts off the grid is charged up to it. That must not
// change when the next instruction comes from the capture. MOVE.W D1,(A0)
// at 0x1000 writes MOVEQ #1,D0 over the NOP behind it, which still runs as a
// NOP; then NOPs run to the end of the slice.
TEST_F(LoopDispatchTiming, StoreIntoTheNextInstructionKeepsTheGrid) {
    struct Case {
        int budget;
        int32_t elapsed;
        uint32_t pcAfter;
    } cases[] = {
        // On the grid: MOVE 8, then 21 NOPs.
        {92, 92, 0x102C},
        // 2 or 3 over: the first NOP is charged up to the grid, 6 or 7, so
        // again 21 NOPs fit.
        {94, 94, 0x102C},
        {95, 95, 0x102C},
        // 1 over the next step of the grid: the first NOP is charged 5,
        // then 21 more fit.
        {97, 97, 0x102E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        startFresh({0x3081}); // MOVE.W D1,(A0)
        for (uint32_t a = 0x1002; a < 0x1100; a += 2)
            poke16(a, kNop);
        cpu.a[0] = 0x1002;
        cpu.d[1] = kMoveqOneD0;
        EXPECT_EQ(run(c.budget), c.elapsed);
        EXPECT_EQ(cpu.pc, c.pcAfter);
        EXPECT_EQ(cpu.d[0], 0u); // the captured NOP ran, not the MOVEQ
        EXPECT_EQ(peek16(0x1002), kMoveqOneD0);
    }
}

// The same with a capture that the host makes differ between slices: the
// slice ends on the grid, as it does when the host writes nothing.
TEST_F(LoopDispatchTiming, CaptureChangedByTheHostKeepsTheGrid) {
    for (bool hostWrites : {false, true}) {
        SCOPED_TRACE(hostWrites);
        startFresh({0x3080}); // MOVE.W D0,(A0): captures 0x1002 and 0x1004
        for (uint32_t a = 0x1002; a < 0x1100; a += 2)
            poke16(a, kNop);
        cpu.a[0] = 0x3000;
        EXPECT_EQ(run(1), 8);
        if (hostWrites)
            poke16(0x1004, kMoveqOneD0); // the capture's second word
        EXPECT_EQ(run(94), 94);
        EXPECT_EQ(cpu.pc, 0x1030u);
    }
}

uint8_t* hookRam = nullptr;
void hookWritesBehindTheReset() {
    const uint16_t w = kMoveqOneD0;
    std::memcpy(hookRam + 0x1004, &w, 2);
}

// A reset hook that writes the word behind the RESET, inside the capture
// the MOVE before it took. The RESET's 132 cycles are charged once: a
// slice of 100 that starts on it ends right after it, and a longer one runs
// no more instructions than its budget pays for.
TEST_F(LoopDispatchTiming, ResetHookWritingIntoTheCaptureChargesTheSliceOnce) {
    struct Case {
        int budget;
        int32_t elapsed;
        uint32_t pcAfter;
        uint32_t d0After;
    } cases[] = {
        // RESET alone overruns the slice.
        {100, 132, 0x1004, 0},
        // RESET, MOVEQ #1,D0 (memory: the capture lay at the RESET), 16 NOPs.
        {200, 200, 0x1026, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        startFresh({0x3080, 0x4E70}); // MOVE.W D0,(A0); RESET
        for (uint32_t a = 0x1004; a < 0x1400; a += 2)
            poke16(a, kNop);
        cpu.a[0] = 0x3000;
        hookRam = ram.data();
        cpu.resetHandler = &hookWritesBehindTheReset;
        EXPECT_EQ(run(0), 8);
        EXPECT_EQ(cpu.pc, 0x1002u);
        EXPECT_EQ(run(c.budget), c.elapsed);
        EXPECT_EQ(cpu.pc, c.pcAfter);
        EXPECT_EQ(cpu.d[0], c.d0After);
        cpu.resetHandler = nullptr;
    }
}

// A slice of no budget or less runs exactly one instruction, also when that
// instruction starts from a capture the host made differ (the loop
// dispatches it) and the device it writes releases the slice.
TEST_F(LoopDispatchTiming, SliceWithoutBudgetRunsOneInstructionWhenReleased) {
    for (int budget : {0, -8, -34}) {
        for (bool hostWrites : {false, true}) {
            SCOPED_TRACE(budget);
            SCOPED_TRACE(hostWrites);
            SetUp();
            resetAt(0x1000);
            // MOVE.W D0,(A0) captures 0x1002 and 0x1004; MOVE.L D0,(A6) then
            // writes the recording region.
            program(0x1000, {0x3080, 0x2C80});
            for (uint32_t a = 0x1004; a < 0x1100; a += 2)
                poke16(a, kNop);
            cpu.a[0] = 0x3000;
            cpu.a[6] = kIoLow;
            EXPECT_EQ(run(1), 8);
            if (hostWrites)
                poke16(0x1004, kMoveqOneD0);
            onAccess = [](const Access& a) {
                if (a.kind == 'w' && a.address == kIoLow)
                    cpuReleaseTimeslice();
            };
            EXPECT_EQ(run(budget), 12);
            EXPECT_EQ(cpu.pc, 0x1004u);
            EXPECT_EQ(cpu.d[0], 0u);
            EXPECT_EQ(accesses.size(), 2u);
        }
    }
}

} // namespace
} // namespace korvo::test
