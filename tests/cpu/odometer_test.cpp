// The odometer past 2^31 cycles, the count since reset beside it, and the
// host loop that runs a number of cycles whatever ends its slices early.
// Under UndefinedBehaviorSanitizer these runs show that no count overflows.
#include <gtest/gtest.h>
#include <climits>
#include <vector>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class Odometer : public CpuFixture {};

constexpr uint16_t kStop2700[] = {0x4E72, 0x2700};
constexpr int kStopCycles = 4;

// A reading loop at 0x1000: MOVE.W (A0),D0 with A0 on the callback region,
// then BRA back (8 + 10 cycles a turn, 18 rounded to 20 by the grid).
void readingLoop(CpuFixture& f) {
    f.program(0x1000, {0x3010, 0x60FC});
    cpu.a[0] = CpuFixture::kIoLow;
}

TEST_F(Odometer, StoppedProcessorPassesMoreThan2To32CyclesWithDefinedWrapAround) {
    startFresh({kStop2700[0], kStop2700[1]});
    ASSERT_EQ(cpuExecute(0), kSliceDone);
    ASSERT_TRUE(cpuIsStopped());
    ASSERT_EQ(cpuCyclesSinceReset(), uint64_t{kStopCycles});

    // Five budgets of 2^30: the 32-bit odometer passes INT32_MAX and wraps
    // past 2^32; the count since reset holds them all.
    uint32_t expected = kStopCycles;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(cpuExecute(1 << 30), kSliceDone);
        expected += 1u << 30;
        EXPECT_EQ(static_cast<uint32_t>(cpuReadOdometer()), expected) << i;
    }
    EXPECT_EQ(cpuCyclesSinceReset(), kStopCycles + (uint64_t{5} << 30));
    EXPECT_EQ(cpu.Odometer, static_cast<int32_t>(expected));
}

TEST_F(Odometer, CycleTimesWrapInsideASliceAndThePairKeepsStep) {
    resetAt(0x1000);
    readingLoop(*this);
    cpu.Odometer = INT32_MAX - 50;
    const uint64_t countBefore = cpuCyclesSinceReset();
    std::vector<int32_t> seen;
    onAccess = [&](const Access& a) {
        seen.push_back(a.time);
        // From inside the slice: the running count, wrapped like the time.
        EXPECT_EQ(static_cast<uint32_t>(cpuReadOdometer()), static_cast<uint32_t>(a.time));
        EXPECT_EQ(static_cast<uint32_t>(cpuCyclesSinceReset() - countBefore),
                  static_cast<uint32_t>(a.time) - static_cast<uint32_t>(INT32_MAX - 50));
    };
    ASSERT_EQ(cpuExecute(200), kSliceDone);
    ASSERT_GE(seen.size(), 5u);
    // Every turn reads 20 cycles after the last, across the wrap.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(static_cast<uint32_t>(seen[i]) - static_cast<uint32_t>(seen[i - 1]), 20u) << i;
    EXPECT_LT(seen.back(), 0); // wrapped to negative
    const uint64_t used = cpuCyclesSinceReset() - countBefore;
    EXPECT_GE(used, 200u);
    EXPECT_EQ(static_cast<uint32_t>(cpu.Odometer), static_cast<uint32_t>(INT32_MAX - 50) + static_cast<uint32_t>(used));
}

TEST_F(Odometer, TripRestartsTheOdometerButNotTheCountSinceReset) {
    resetAt(0x1000);
    readingLoop(*this);
    cpu.Odometer = 0;
    ASSERT_EQ(cpuExecute(100), kSliceDone);
    const uint64_t plain = cpuCyclesSinceReset();

    resetAt(0x1000);
    readingLoop(*this);
    cpu.Odometer = 0;
    int32_t tripped = -1;
    onAccess = [&](const Access&) {
        if (tripped < 0)
            tripped = cpuTripOdometer();
    };
    ASSERT_EQ(cpuExecute(100), kSliceDone);
    // The first read lies 4 cycles into the slice; after the trip the
    // odometer holds what followed it, the count since reset all of it.
    EXPECT_EQ(tripped, 4);
    EXPECT_EQ(cpuCyclesSinceReset(), plain);
    EXPECT_EQ(static_cast<uint64_t>(cpu.Odometer), plain - 4);
}

TEST_F(Odometer, CountSinceResetFollowsFlushesResetsAndTheContextBlock) {
    startFresh({kStop2700[0], 0x2000}); // STOP #$2000: mask 0
    ASSERT_EQ(cpuExecute(0), kSliceDone);
    ASSERT_EQ(cpuRequestInterrupt(4, -1), 0);
    cpuFlushInterrupts();
    EXPECT_EQ(cpuCyclesSinceReset(), uint64_t{kStopCycles + 56});

    std::vector<uint8_t> block(static_cast<size_t>(cpuGetContextSize()));
    cpuGetContext(block.data());
    ASSERT_EQ(cpuExecute(40), kSliceDone);
    EXPECT_GT(cpuCyclesSinceReset(), uint64_t{kStopCycles + 56});
    // A machine restored from its block goes on with its own count.
    cpuSetContext(block.data());
    EXPECT_EQ(cpuCyclesSinceReset(), uint64_t{kStopCycles + 56});

    cpu.Odometer = 1234;
    ASSERT_EQ(cpuReset(), 0);
    EXPECT_EQ(cpuCyclesSinceReset(), 0u);
    EXPECT_EQ(cpu.Odometer, 1234); // the odometer is the host's
}

// ---- cpuRunCycles ----

TEST_F(Odometer, RunCyclesGoesOnAcrossReleasedSlices) {
    resetAt(0x1000);
    readingLoop(*this);
    onAccess = [&](const Access&) { cpuReleaseTimeslice(); };
    const uint64_t before = cpuCyclesSinceReset();
    // Every slice ends after its first read; the helper runs on.
    const int32_t odometerBefore = cpu.Odometer;
    ASSERT_EQ(cpuRunCycles(1000), kSliceDone);
    const uint64_t ran = cpuCyclesSinceReset() - before;
    EXPECT_GE(ran, 1000u);
    EXPECT_LT(ran, 1000u + 20u); // at most one turn of overshoot
    EXPECT_EQ(static_cast<uint64_t>(cpu.Odometer - odometerBefore), ran);
    EXPECT_GE(accesses.size(), 1000u / 20 - 1);
}

TEST_F(Odometer, RunCyclesLetsAStoppedProcessorPassMoreThan2To31Cycles) {
    startFresh({kStop2700[0], kStop2700[1]});
    const int64_t cycles = (int64_t{1} << 32) + 12;
    ASSERT_EQ(cpuRunCycles(cycles), kSliceDone);
    EXPECT_EQ(cpuCyclesSinceReset(), static_cast<uint64_t>(cycles));
    EXPECT_TRUE(cpuIsStopped());
    EXPECT_EQ(static_cast<uint32_t>(cpu.Odometer), 12u);
}

TEST_F(Odometer, RunCyclesKeepsTheGridWhateverTheCountAskedFor) {
    // A loop of instructions whose counts leave 2 over a multiple of 4
    // (ADD.L, EXG, LSL, CMP, DBF), then a RESET without a hook, which stops
    // every call at its address with the count at its start.
    const std::vector<uint16_t> loop = {0x7213,         //    moveq   #19,d1
                                        0xD081,         // 1: add.l   d1,d0
                                        0xC142,         //    exg     d0,d2
                                        0xE34A,         //    lsl.w   #1,d2
                                        0xB440,         //    cmp.w   d0,d2
                                        0x51C9, 0xFFF6, //    dbf     d1,1b
                                        0x4E70};        //    reset
    constexpr uint32_t kReset = 0x1000 + 14;
    auto start = [&] {
        startFresh(loop);
        cpu.resetHandler = nullptr;
    };
    start();
    ASSERT_EQ(cpuRunCycles(100000), static_cast<int>(kReset));
    const uint64_t whole = cpuCyclesSinceReset();
    const uint32_t d0 = cpu.d[0], d2 = cpu.d[2];
    for (const int64_t step : {1, 2, 3, 5, 7, 1001, 1003}) {
        SCOPED_TRACE(step);
        start();
        int result = kSliceDone;
        for (int calls = 0; result == kSliceDone && calls < 100000; ++calls)
            result = cpuRunCycles(step);
        EXPECT_EQ(result, static_cast<int>(kReset));
        EXPECT_EQ(cpuCyclesSinceReset(), whole);
        EXPECT_EQ(cpu.d[0], d0);
        EXPECT_EQ(cpu.d[2], d2);
    }
    // A stopped processor lets whole bus cycles pass: the grid stays.
    startFresh({kStop2700[0], kStop2700[1]});
    ASSERT_EQ(cpuRunCycles(1), kSliceDone);
    EXPECT_EQ(cpuCyclesSinceReset(), uint64_t{kStopCycles});
    ASSERT_EQ(cpuRunCycles(5), kSliceDone);
    EXPECT_EQ(cpuCyclesSinceReset(), uint64_t{kStopCycles + 8});
}

TEST_F(Odometer, RunCyclesStopsAtWhatASliceCannotRunPast) {
    // Halted: an odd reset PC.
    resetAt(0x1000);
    poke32(4, 0x1001);
    ASSERT_EQ(cpuReset(), -1);
    EXPECT_EQ(cpuRunCycles(100), -1);
    EXPECT_EQ(cpuCyclesSinceReset(), 0u);

    // A RESET instruction without a hook: its address, the PC on it.
    resetAt(0x1000);
    cpu.resetHandler = nullptr;
    program(0x1000, {0x4E71, 0x4E71, 0x4E70});
    EXPECT_EQ(cpuRunCycles(1000), 0x1004);
    EXPECT_EQ(cpu.pc, 0x1004u);

    // Nothing to run.
    const uint64_t before = cpuCyclesSinceReset();
    EXPECT_EQ(cpuRunCycles(0), kSliceDone);
    EXPECT_EQ(cpuRunCycles(-5), kSliceDone);
    EXPECT_EQ(cpuCyclesSinceReset(), before);
}

} // namespace
} // namespace korvo::test
