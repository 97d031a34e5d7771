// What the callback marker relies on: a region callback leaves ioMarker set
// and parks the budget, so that the entries hand the next instruction to the
// loop, which clears it. Only the first callback of each instruction sees 0,
// the next instruction's first included, with no store in any handler.
#include <gtest/gtest.h>
#include "cpu/core.h"
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class HandlerContract : public CpuFixture {
protected:
    // TST.B (A6): the instruction after the one under test. As an extension
    // word it is an index (D4.W) or a far address; A6 points into the
    // recording region.
    static constexpr uint16_t kNext = 0x4A16;
    static constexpr uint32_t kProgram = 0x1000;

    void prepare(uint16_t op) {
        resetAt(kProgram);
        for (int r = 0; r < 6; ++r)
            cpu.a[r] = CpuFixture::kIoLow + 0x100;
        cpu.a[6] = CpuFixture::kIoLow + 0x800;
        for (auto& d : cpu.d)
            d = 0;
        cpu.a[7] = 0x10000;
        cpu.sr = 0x2700;
        cpu.interrupts[0] = 0;
        cpu.pc = kProgram;
        std::vector<uint16_t> words(32, kNext);
        words[0] = op;
        program(kProgram, words);
        accesses.clear();
        pcs.clear();
    }

    std::vector<uint32_t> pcs; // cpuReadPC() at each access
};

TEST_F(HandlerContract, OnlyTheFirstCallbackOfEachInstructionSeesTheMarkerClear) {
    int failures = 0, reached = 0;
    for (uint32_t op = 0; op < 0x10000 && failures < 10; ++op) {
        // The instruction alone: where the next one starts.
        prepare(static_cast<uint16_t>(op));
        run(0);
        const uint32_t next = cpu.pc;
        if (next <= kProgram || next > kProgram + 10 || accesses.size() < 2)
            continue;
        // Again, with the instructions after it in the same slice.
        prepare(static_cast<uint16_t>(op));
        onAccess = [this](const Access&) { pcs.push_back(cpuReadPC()); };
        run(40);
        onAccess = nullptr;
        bool followed = false, ok = true;
        for (size_t i = 0; i < accesses.size(); ++i) {
            // Accesses of the instruction under test come before its end;
            // every TST after it makes one, its first.
            const bool first = pcs[i] > next || i == 0;
            followed |= pcs[i] > next;
            ok &= (accesses[i].ioMarker == 0) == first;
        }
        // An instruction that moves A6 (or a faulting one) leaves nothing to
        // see after it.
        if (!followed)
            continue;
        ++reached;
        if (!ok) {
            ADD_FAILURE() << "opcode " << std::hex << op;
            ++failures;
        }
    }
    EXPECT_GT(reached, 5000); // the memory forms of every built family
}

// An interrupt taken at a slice's end stacks through callbacks and the slice
// ends there: the next slice's first callback, an interrupt's stacking at
// its start, still sees 0.
TEST_F(HandlerContract, TheNextSliceStartsWithTheMarkerClear) {
    resetAt(kProgram, 0x2000);
    cpu.a[7] = CpuFixture::kIoLow + 0x1000; // the frames go through callbacks
    cpu.a[0] = CpuFixture::kIoLow + 0x100;
    program(kProgram, {0x3080, 0x4E71, 0x4E71}); // MOVE.W D0,(A0); NOP; NOP
    // The MOVE's write asks for level 2, taken at the end of the MOVE.
    onAccess = [](const Access& a) {
        if (a.address == CpuFixture::kIoLow + 0x100)
            cpuRequestInterrupt(2, -1);
    };
    run(0);
    onAccess = nullptr;
    ASSERT_EQ(accesses.size(), 4u); // the write, then three words of the frame
    EXPECT_EQ(cpu.ioMarker, 0u);
    accesses.clear();
    ASSERT_EQ(cpuRequestInterrupt(3, -1), 0);
    run(0);
    ASSERT_EQ(accesses.size(), 3u);
    EXPECT_EQ(accesses[0].ioMarker, 0u);
    EXPECT_NE(accesses[1].ioMarker, 0u);
}

} // namespace
} // namespace korvo::test
