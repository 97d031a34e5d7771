// What docs/embedding.md tells a host about the ends of a slice: a STOP
// uses the slice's whole budget (and a budget of none passes no time), and
// a RESET without a hook holds the processor on itself until the host moves
// the PC past it.
#include <gtest/gtest.h>
#include <cstdint>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class HostContract : public CpuFixture {};

TEST_F(HostContract, StopPassesTheRestOfItsSlice) {
    resetAt(0x1000);
    program(0x1000, {0x4E71, 0x4E72, 0x2700}); // NOP; STOP #$2700
    EXPECT_EQ(run(1000), 1000);
    EXPECT_TRUE(cpuIsStopped());
    EXPECT_EQ(cpu.pc, 0x1006u);
}

// A slice of 0 or fewer cycles on a stopped processor passes no time: the
// counts never run backwards.
TEST_F(HostContract, AStoppedProcessorCountsNoTimeForABudgetOfZeroOrLess) {
    resetAt(0x1000);
    program(0x1000, {0x4E72, 0x2700}); // STOP #$2700
    EXPECT_EQ(run(100), 100);
    ASSERT_TRUE(cpuIsStopped());
    const uint64_t since = cpuCyclesSinceReset();
    const int32_t odometer = cpuReadOdometer();
    for (const int budget : {0, -5, INT32_MIN}) {
        SCOPED_TRACE(budget);
        EXPECT_EQ(cpuExecute(budget), kSliceDone);
        EXPECT_EQ(cpuCyclesSinceReset(), since);
        EXPECT_EQ(cpuReadOdometer(), odometer);
    }
}

TEST_F(HostContract, ResetWithoutAHookHoldsUntilTheHostMovesThePC) {
    resetAt(0x1000);
    cpu.resetHandler = nullptr;
    program(0x1000, {0x4E71, 0x4E70, 0x5280, 0x4E72, 0x2700}); // NOP; RESET; ADDQ.L #1,D0; STOP
    int result = 0;
    EXPECT_EQ(run(1000, &result), 4);
    EXPECT_EQ(result, 0x1002);
    // Again: the same address, nothing run, nothing counted.
    EXPECT_EQ(run(1000, &result), 0);
    EXPECT_EQ(result, 0x1002);
    EXPECT_EQ(cpu.pc, 0x1002u);
    cpu.pc = 0x1004;
    EXPECT_EQ(run(1000, &result), 1000);
    EXPECT_EQ(result, kSliceDone);
    EXPECT_EQ(cpu.d[0], 1u);
    EXPECT_TRUE(cpuIsStopped());
}

} // namespace
} // namespace korvo::test
