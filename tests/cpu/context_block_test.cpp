// The context block carries everything the processor needs to go on exactly
// where it was taken: after another machine has used the core in between,
// a restored block runs its next instruction as the machine it was taken
// from would have (the words already prefetched, the pairing with the
// instruction before).
#include <gtest/gtest.h>
#include <vector>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class ContextBlock : public CpuFixture {
protected:
    std::vector<uint8_t> save() {
        std::vector<uint8_t> block(static_cast<size_t>(cpuGetContextSize()));
        EXPECT_EQ(cpuGetContext(block.data()), 0);
        return block;
    }
    // Another machine on the same core: its own program at 0x3000, which
    // writes into its next instruction as well and ends on a NOP.
    void runAnotherMachine() {
        resetAt(0x3000);
        program(0x3000, {0x3081, 0x4E71, 0x4E71}); // MOVE.W D1,(A0); NOP; NOP
        cpu.a[0] = 0x3002;
        cpu.d[1] = 0x4E71;
        ASSERT_EQ(cpuExecute(8), kSliceDone);
    }
};

TEST_F(ContextBlock, RestoredBlockRunsTheWordsThe68000HadPrefetched) {
    resetAt(0x1000);
    // MOVE.W D1,(A0) writes MOVEQ #2,D0 over the next instruction, MOVEQ
    // #1,D0, which the 68000 has already fetched: MOVEQ #1 runs.
    program(0x1000, {0x3081, 0x7001, 0x4E71});
    cpu.a[0] = 0x1002;
    cpu.d[1] = 0x7002;
    ASSERT_EQ(cpuExecute(0), kSliceDone);
    const std::vector<uint8_t> block = save();
    const std::vector<uint8_t> memory = ram;
    ASSERT_EQ(cpuExecute(0), kSliceDone);
    ASSERT_EQ(cpu.d[0], 1u);

    runAnotherMachine();
    ram = memory;
    install();
    ASSERT_EQ(cpuSetContext(block.data()), 0);
    ASSERT_EQ(cpuExecute(0), kSliceDone);
    EXPECT_EQ(cpu.d[0], 1u);
    EXPECT_EQ(cpu.pc, 0x1004u);
}

TEST_F(ContextBlock, RestoredBlockKeepsThePairingWithTheInstructionBefore) {
    // CMP.L D0,D1 hands 2 of its cycles on to the branch that follows.
    const auto cmpThenBranch = [this] {
        resetAt(0x1000);
        program(0x1000, {0xB280, 0x6000, 0x0002, 0x4E71});
        cpu.Odometer = 0;
        EXPECT_EQ(cpuExecute(0), kSliceDone);
    };
    cmpThenBranch();
    const int32_t straight = run(0);

    cmpThenBranch();
    const std::vector<uint8_t> block = save();
    const int32_t before = cpu.Odometer;
    runAnotherMachine();
    ASSERT_EQ(cpuSetContext(block.data()), 0);
    const int32_t restored = run(0);
    EXPECT_EQ(restored, straight);
    EXPECT_EQ(cpu.Odometer, before + straight);
    EXPECT_EQ(cpu.pc, 0x1006u);
}

} // namespace
} // namespace korvo::test
