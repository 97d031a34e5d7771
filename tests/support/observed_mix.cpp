/*
 * Loads one fixed program into the fixture, runs it until it stops and compares what two runs
 * left. The run goes on from whatever the global cpu holds, so each one needs a fresh load before
 * it. An outcome holds copies, so the first can be kept while the fixture is loaded and run again.
 */
#include "tests/support/observed_mix.h"

#include <gtest/gtest.h>

#include "test_programs.h"

namespace korvo::test {

void loadObservedMix(CpuFixture& f) {
    f.SetUp();
    f.resetAt(kMixStart);
    f.loadBytes(kMixStart, programs::observed_mix, programs::observed_mix_size);
    f.poke16(kMixRte, 0x4E73);
    // A vector is a long at four times its number: 5, zero divide, lies at 0x14, and 33, TRAP #1,
    // at 0x84.
    f.poke32(4 * 5, kMixRte);
    f.poke32(4 * 33, kMixRte);
    f.poke32(4 * 29, kMixRte); // level 5 autovector
    CpuFixture::ioValue = 0x1234;
}

RunOutcome captureOutcome(const CpuFixture& f) {
    RunOutcome o;
    o.cycles = cpu.Odometer;
    o.registers.assign(std::begin(cpu.d), std::end(cpu.d));
    o.registers.insert(o.registers.end(), std::begin(cpu.a), std::end(cpu.a));
    o.registers.push_back(cpu.ASP);
    o.registers.push_back(cpu.pc);
    o.registers.push_back(cpu.sr);
    o.memory.assign(f.ram.begin(), f.ram.begin() + 0x20000);
    o.io = CpuFixture::accesses;
    return o;
}

RunOutcome runObservedMix(CpuFixture& f) {
    int slices = 0;
    while (!cpuIsStopped() && !cpuIsHalted() && slices < 10000) {
        f.run(60);
        if (++slices == 12)
            cpuRequestInterrupt(5, -1);
    }
    return captureOutcome(f);
}

void expectSameOutcome(const RunOutcome& a, const RunOutcome& b) {
    EXPECT_EQ(a.cycles, b.cycles);
    EXPECT_EQ(a.registers, b.registers);
    EXPECT_TRUE(a.memory == b.memory);
    // The loop indexes both logs by the length of the first, so unequal lengths must end the
    // comparison here.
    ASSERT_EQ(a.io.size(), b.io.size());
    for (size_t i = 0; i < a.io.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.io[i].kind, b.io[i].kind);
        EXPECT_EQ(a.io[i].address, b.io[i].address);
        EXPECT_EQ(a.io[i].value, b.io[i].value);
        EXPECT_EQ(a.io[i].time, b.io[i].time);
        EXPECT_EQ(a.io[i].ioMarker, b.io[i].ioMarker);
    }
}

} // namespace korvo::test
