// The instruction and access observers see every instruction and every
// data access, may end a slice at an instruction boundary, and change
// nothing of the run: an observed run ends with the same cycle count,
// registers and memory as a plain one, and every callback sees its access
// at the same cycle time.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "cpu/observe.h"
#include "cpu/opcode_table.h"
#include "test_programs.h"
#include "tests/support/cpu_fixture.h"
#include "tests/support/observed_mix.h"

namespace korvo::test {
namespace {

using programs::observed_mix;
using programs::observed_mix_size;

constexpr uint32_t kStart = kMixStart;
constexpr uint32_t kRte = kMixRte;

// Everything the observers record of one run.
struct Recording {
    std::vector<InstructionStep> steps;
    std::vector<BusAccess> bus;
    std::vector<size_t> stepOfAccess; // the step in progress at each access (SIZE_MAX: between steps)
    bool inStep = false;
};

ObserverVerdict recordBefore(InstructionStep& step, void* context) {
    auto* r = static_cast<Recording*>(context);
    r->steps.push_back(step);
    r->inStep = true;
    return ObserverVerdict::Run;
}

ObserverVerdict recordAfter(InstructionStep& step, void* context) {
    auto* r = static_cast<Recording*>(context);
    r->steps.back() = step;
    r->inStep = false;
    return ObserverVerdict::Run;
}

void recordAccess(const BusAccess& a, void* context) {
    auto* r = static_cast<Recording*>(context);
    r->bus.push_back(a);
    r->stepOfAccess.push_back(r->inStep ? r->steps.size() - 1 : SIZE_MAX);
}

using Outcome = RunOutcome;

class Observe : public CpuFixture {
protected:
    void TearDown() override {
        cpuSetInstructionObserver(nullptr);
        cpuSetAccessObserver(nullptr, nullptr);
        CpuFixture::TearDown();
    }

    void startMix() {
        loadObservedMix(*this);
        ioWaitStates = 4;
    }

    // The mix as runObservedMix runs it, which must end at its STOP.
    Outcome runMix() {
        Outcome out = runObservedMix(*this);
        EXPECT_TRUE(cpuIsStopped());
        return out;
    }

    Outcome plainMix() {
        startMix();
        return runMix();
    }

    Outcome observedMix(Recording& r) {
        startMix();
        const InstructionObserver o{&recordBefore, &recordAfter, &r, nullptr, nullptr};
        cpuSetInstructionObserver(&o);
        cpuSetAccessObserver(&recordAccess, &r);
        Outcome out = runMix();
        cpuSetInstructionObserver(nullptr);
        cpuSetAccessObserver(nullptr, nullptr);
        return out;
    }
};

TEST_F(Observe, AnObservedRunEndsAsAPlainOne) {
    const Outcome plain = plainMix();
    ASSERT_FALSE(plain.io.empty());
    Recording r;
    const Outcome observed = observedMix(r);
    expectSameOutcome(plain, observed);
    EXPECT_EQ(r.steps.back().opcode, 0x4E72); // the final STOP
}

TEST_F(Observe, StepsTileTheRunExceptForExceptionEntriesBetweenThem) {
    Recording r;
    const Outcome observed = observedMix(r);
    ASSERT_GT(r.steps.size(), 100u);
    EXPECT_EQ(r.steps.front().pc, kStart);
    EXPECT_EQ(r.steps.front().startTime, 0);
    int gaps = 0;
    for (size_t i = 0; i < r.steps.size(); ++i) {
        SCOPED_TRACE(i);
        const InstructionStep& s = r.steps[i];
        EXPECT_GE(s.endTime, s.startTime + 4);
        EXPECT_EQ(s.endTime % 2, 0);
        if (i + 1 == r.steps.size())
            break;
        const InstructionStep& next = r.steps[i + 1];
        if (next.pc != s.nextPC) {
            // Only the interrupt is entered between instructions: its 56 cycles.
            ++gaps;
            EXPECT_EQ(next.pc, kRte);
            EXPECT_EQ(next.startTime, s.endTime + 56);
        } else {
            EXPECT_EQ(next.startTime, s.endTime);
            EXPECT_EQ(next.startSR, s.endSR);
        }
    }
    EXPECT_EQ(gaps, 1);
    // The final STOP ends after its own 4 cycles; the rest of its slice
    // passes stopped.
    EXPECT_EQ(r.steps.back().endTime, r.steps.back().startTime + 4);
    EXPECT_LE(r.steps.back().endTime, observed.cycles);
}

TEST_F(Observe, EveryCallbackAccessIsReportedAtItsOwnCycleTime) {
    Recording r;
    const Outcome observed = observedMix(r);
    std::vector<BusAccess> io;
    for (const BusAccess& a : r.bus)
        if (a.address >= kIoLow)
            io.push_back(a);
    ASSERT_EQ(io.size(), observed.io.size());
    for (size_t i = 0; i < io.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(io[i].write, observed.io[i].kind == 'w');
        EXPECT_EQ(io[i].size, observed.io[i].size);
        EXPECT_EQ(io[i].address, observed.io[i].address);
        EXPECT_EQ(io[i].value, observed.io[i].value);
        EXPECT_EQ(io[i].cycleTime, observed.io[i].time);
        EXPECT_FALSE(io[i].busError);
    }
}

TEST_F(Observe, RamAccessesFallInsideTheirInstructions) {
    Recording r;
    observedMix(r);
    size_t between = 0, stackWrites = 0;
    for (size_t i = 0; i < r.bus.size(); ++i) {
        SCOPED_TRACE(i);
        const BusAccess& a = r.bus[i];
        if (r.stepOfAccess[i] == SIZE_MAX) {
            ++between; // the interrupt's entry: its vector and frame
            continue;
        }
        const InstructionStep& s = r.steps[r.stepOfAccess[i]];
        EXPECT_GE(a.cycleTime, s.startTime);
        EXPECT_LE(a.cycleTime + 4, s.endTime);
        if (s.opcode == 0x4E41 && a.write) // TRAP #1 stacks PC and SR
            ++stackWrites;
    }
    EXPECT_EQ(between, 5u); // vector (two words), PC (two words), SR
    EXPECT_EQ(stackWrites, 3u);
    // MOVE.L D0,(A0)+ on the first pass: a long is two words 4 cycles apart.
    auto first = std::find_if(r.bus.begin(), r.bus.end(), [](const BusAccess& a) { return a.address == 0x3000; });
    ASSERT_NE(first, r.bus.end());
    EXPECT_TRUE(first->write);
    EXPECT_EQ(first->value, 0u);
    EXPECT_EQ(first[1].address, 0x3002u);
    EXPECT_EQ(first[1].value, 20u);
    EXPECT_EQ(first[1].cycleTime, first->cycleTime + 4);
}

// Stops after instruction n: the slice ends there, with the odometer at
// that instruction's end.
struct StopAfter {
    uint64_t count = 0;
    uint64_t stopAt = 0;
    int32_t endTime = 0;
};

ObserverVerdict stopAfterCount(InstructionStep& step, void* context) {
    auto* s = static_cast<StopAfter*>(context);
    if (++s->count != s->stopAt)
        return ObserverVerdict::Run;
    s->endTime = step.endTime;
    return ObserverVerdict::Stop;
}

TEST_F(Observe, StoppingAfterAnInstructionEndsTheSliceThere) {
    startMix();
    StopAfter s;
    s.stopAt = 5; // through the first MOVE.L D0,(A0)+
    const InstructionObserver o{nullptr, &stopAfterCount, &s, nullptr, nullptr};
    cpuSetInstructionObserver(&o);
    run(100000);
    EXPECT_EQ(s.count, 5u);
    EXPECT_EQ(cpu.Odometer, s.endTime);
    EXPECT_EQ(cpu.pc, kStart + 14); // at MOVE.W D0,-(A7)
    EXPECT_EQ(peek32(0x3000), 20u);
    EXPECT_EQ(cpu.a[0], 0x3004u);
}

// Stops before the instruction at a given PC, once: a debugger's
// breakpoint, which it steps over when the run goes on.
struct Breakpoint {
    uint32_t pc;
    int hits = 0;
    bool passOnce = false;
};

ObserverVerdict stopBeforePC(InstructionStep& step, void* context) {
    auto* b = static_cast<Breakpoint*>(context);
    if (step.pc != b->pc)
        return ObserverVerdict::Run;
    if (b->passOnce) {
        b->passOnce = false;
        return ObserverVerdict::Run;
    }
    ++b->hits;
    return ObserverVerdict::Stop;
}

TEST_F(Observe, StoppingBeforeAnInstructionLeavesItUndone) {
    startMix();
    const uint32_t trapAt = kStart + observed_mix_size - 18; // TRAP #1 lies 18 bytes before the end
    ASSERT_EQ(peek16(trapAt), 0x4E41);
    Breakpoint b{trapAt};
    const InstructionObserver o{&stopBeforePC, nullptr, &b, nullptr, nullptr};
    cpuSetInstructionObserver(&o);
    for (int i = 0; i < 100 && b.hits == 0; ++i)
        run(60);
    ASSERT_EQ(b.hits, 1);
    EXPECT_EQ(cpu.pc, trapAt);
    EXPECT_EQ(cpu.a[7], 0x10000u); // nothing stacked yet
    EXPECT_EQ(cpu.d[2], 5u);       // the store came too late for the prefetched MOVEQ #5
    const int32_t stoppedAt = cpu.Odometer;
    run(0); // a slice of no budget: the breakpoint again, nothing run
    EXPECT_EQ(cpu.Odometer, stoppedAt);
    EXPECT_EQ(b.hits, 2);
    // Stepped over, the TRAP runs: its frame, then the RTE and on to the STOP.
    b.passOnce = true;
    run(4);
    EXPECT_EQ(cpu.pc, kRte);
    EXPECT_EQ(peek32(cpu.a[7] + 2), trapAt + 2);
    for (int i = 0; i < 100 && !cpuIsStopped(); ++i)
        run(60);
    EXPECT_TRUE(cpuIsStopped());
    EXPECT_EQ(b.hits, 2);
}

// With an opcode filter the hooks see only those instructions; the others
// are counted all the same.
bool onlyStop(uint16_t op) { return op == 0x4E72; }

TEST_F(Observe, AFilterNarrowsTheHooksButEveryInstructionIsCounted) {
    Recording all;
    observedMix(all);

    Recording r;
    startMix();
    cpuResetObservedInstructions();
    const InstructionObserver o{&recordBefore, &recordAfter, &r, &onlyStop, nullptr};
    cpuSetInstructionObserver(&o);
    runMix();
    ASSERT_EQ(r.steps.size(), 1u);
    EXPECT_EQ(r.steps[0].opcode, 0x4E72);
    EXPECT_EQ(r.steps[0].startTime, all.steps.back().startTime);
    EXPECT_EQ(cpuObservedInstructions(), all.steps.size());
}

// With an address filter the hooks see the instructions whose PC's bit is
// set (here the loop's body), and with an opcode filter also those of its
// opcodes (the STOP); the others are counted, and the run ends as a plain
// one.
TEST_F(Observe, AnAddressFilterNarrowsTheHooksToItsAddresses) {
    const Outcome plain = plainMix();
    Recording all;
    observedMix(all);
    const uint32_t loopBody = kStart + 10; // 1: move.l %d0,(%a0)+
    const uint32_t stopAt = all.steps.back().pc;
    std::vector<uint64_t> bits(kObservedAddressBits / 64);
    bits[observedAddressBit(loopBody) >> 6] |= uint64_t{1} << (observedAddressBit(loopBody) & 63);
    for (const bool alsoOpcodes : {false, true}) {
        SCOPED_TRACE(alsoOpcodes);
        Recording r;
        startMix();
        cpuResetObservedInstructions();
        const InstructionObserver o{&recordBefore, &recordAfter, &r, alsoOpcodes ? &onlyStop : nullptr, bits.data()};
        cpuSetInstructionObserver(&o);
        cpuSetAccessObserver(&recordAccess, &r);
        const Outcome filtered = runMix();
        cpuSetInstructionObserver(nullptr);
        cpuSetAccessObserver(nullptr, nullptr);
        expectSameOutcome(plain, filtered);
        EXPECT_EQ(cpuObservedInstructions(), all.steps.size());
        // The same instructions at the same cycle times as in the run that
        // saw them all.
        std::vector<std::pair<uint32_t, int32_t>> expected, seen;
        for (const InstructionStep& step : all.steps)
            if (step.pc == loopBody || (step.pc == stopAt && alsoOpcodes))
                expected.emplace_back(step.pc, step.startTime);
        for (const InstructionStep& step : r.steps)
            seen.emplace_back(step.pc, step.startTime);
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(Observe, RebuildingTheOpcodeTableKeepsTheObserver) {
    Recording r;
    startMix();
    const InstructionObserver o{&recordBefore, &recordAfter, &r, nullptr, nullptr};
    cpuSetInstructionObserver(&o);
    cpuBuildOpcodeTable();
    run(40);
    EXPECT_FALSE(r.steps.empty());
    cpuSetInstructionObserver(nullptr);
    const size_t seen = r.steps.size();
    run(400);
    EXPECT_EQ(r.steps.size(), seen);
}

TEST_F(Observe, InstructionWordsComeAsTheyWouldBeFetched) {
    startMix();
    struct Words {
        std::vector<uint16_t> first;
    } w;
    const InstructionObserver o{[](InstructionStep& step, void* context) {
                                    auto* words = static_cast<Words*>(context);
                                    if (words->first.empty())
                                        for (unsigned i = 0; i < 3; ++i)
                                            words->first.push_back(instructionWord(step, i));
                                    return ObserverVerdict::Run;
                                },
                                nullptr, &w, nullptr, nullptr};
    cpuSetInstructionObserver(&o);
    run(4);
    EXPECT_EQ(w.first, (std::vector<uint16_t>{0x46FC, 0x2300, 0x41F8})); // move.w #$2300,sr; lea $3000.w,a0
}

} // namespace
} // namespace korvo::test
