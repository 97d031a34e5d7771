// The observed_mix program (tests/asm/observed_mix.s) on the core's test
// machine, and what a run of it leaves behind, for the tests that compare
// a plain run with an observed or a debugged one.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/support/cpu_fixture.h"

namespace korvo::test {

constexpr uint32_t kMixStart = 0x1000;
// The RTE that serves the mix's TRAP, zero divide and level 5 interrupt.
constexpr uint32_t kMixRte = 0x700;

// Resets the fixture's machine into the mix at kMixStart, with the I/O
// region answering 0x1234 (the caller chooses its wait states).
void loadObservedMix(CpuFixture& f);

// The cycles, the registers, the first 128 KB of memory and every callback
// access with its cycle time.
struct RunOutcome {
    int32_t cycles;
    std::vector<uint32_t> registers;
    std::vector<uint8_t> memory;
    std::vector<Access> io;
};

RunOutcome captureOutcome(const CpuFixture& f);

// Runs the loaded mix in slices of 60 cycles, a level 5 interrupt requested
// after the twelfth, until the STOP (or a halt, or 10,000 slices), and
// captures what it left.
RunOutcome runObservedMix(CpuFixture& f);

void expectSameOutcome(const RunOutcome& a, const RunOutcome& b);

} // namespace korvo::test
