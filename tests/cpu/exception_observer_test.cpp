// The exception observer is told of every exception as it is taken, with
// what failed in a bus or address error (a read, a write or a fetch, which
// the frame's status word never says), and may end the slice at the
// handler: after the instruction that raised it, or at once for one taken
// between instructions, with no interrupt or trace taken there and nothing
// of the handler run. Told and run on, the run is that of a plain one.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cpu/observe.h"
#include "tests/support/cpu_fixture.h"
#include "tests/support/observed_mix.h"

namespace korvo::test {
namespace {

// What the observer saw, and what it answers.
struct Told {
    std::vector<ExceptionEntry> entries;
    ObserverVerdict verdict = ObserverVerdict::Run;
};

ObserverVerdict tell(const ExceptionEntry& e, void* context) {
    auto* t = static_cast<Told*>(context);
    t->entries.push_back(e);
    return t->verdict;
}

// Stops before the instruction at a PC: where a stop at the handler must
// leave the processor.
ObserverVerdict stopAtPC(InstructionStep& step, void* context) {
    return step.pc == *static_cast<uint32_t*>(context) ? ObserverVerdict::Stop : ObserverVerdict::Run;
}

constexpr uint32_t kSsp = 0x10000;
// Each handler's first instruction: MOVEQ #1,D7, so that D7 says whether any
// of a handler ran.
constexpr uint16_t kHandlerMark = 0x7E01;

struct Case {
    const char* name;
    std::vector<uint16_t> words;
    uint32_t a0;
    bool busErrorOnCallback; // the I/O region's callback asks for a bus error
    // What the observer is told.
    uint8_t vector;
    FaultAccess access;
    uint8_t frameBytes;
    uint32_t address;
    uint32_t stackedPC;
};

const Case kCases[] = {
    {"odd read", {0x3010}, 0x2001, false, 3, FaultAccess::Read, 14, 0x2001, 0x1002},                       // move.w (a0),d0
    {"odd write", {0x3080}, 0x2001, false, 3, FaultAccess::Write, 14, 0x2001, 0x1002},                     // move.w d0,(a0)
    {"unmapped write", {0x33C0, 0x0020, 0x0000}, 0, false, 2, FaultAccess::Write, 14, 0x200000, 0x1006},  // move.w d0,$200000
    {"callback read", {0x3039, 0x00FF, 0x8000}, 0, true, 2, FaultAccess::Read, 14, 0xFF8000, 0x1006},     // move.w $ff8000,d0
    {"callback write", {0x33C0, 0x00FF, 0x8000}, 0, true, 2, FaultAccess::Write, 14, 0xFF8000, 0x1006},   // move.w d0,$ff8000
    {"fetch", {0x4EF9, 0x0030, 0x0000}, 0, false, 2, FaultAccess::Fetch, 14, 0x300000, 0x300000},         // jmp $300000
    {"trap", {0x4E43}, 0, false, 35, FaultAccess::None, 6, 0, 0x1002},                                    // trap #3
    {"zero divide", {0x80FC, 0x0000}, 0, false, 5, FaultAccess::None, 6, 0, 0x1004},                       // divu #0,d0
};

class ExceptionObserverTest : public CpuFixture {
protected:
    void TearDown() override {
        cpuSetExceptionObserver(nullptr, nullptr);
        cpuSetInstructionObserver(nullptr);
        CpuFixture::TearDown();
    }

    // Slices until the PC reaches the address (a jump out of every fetch
    // record cuts its slice: the bus error comes with the next). Returns the
    // cycles they took.
    int32_t runTo(uint32_t pc, int* result = nullptr) {
        int32_t cycles = 0;
        for (int i = 0; i < 3 && cpu.pc != pc; ++i)
            cycles += run(200, result);
        return cycles;
    }

    void start(const Case& c) {
        startFresh(c.words);
        for (int n = 2; n < 256; ++n)
            poke16(vectorHandler(n), kHandlerMark);
        cpu.a[0] = c.a0;
        if (c.busErrorOnCallback)
            onAccess = [](const Access&) { cpuRequestBusError(); };
    }
};

TEST_F(ExceptionObserverTest, TellsWhatFailedAndWhereTheFrameLies) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        start(c);
        Told t;
        cpuSetExceptionObserver(&tell, &t);
        runTo(vectorHandler(c.vector) + 2);
        ASSERT_FALSE(t.entries.empty());
        const ExceptionEntry& e = t.entries.front();
        EXPECT_EQ(e.vector, c.vector);
        EXPECT_EQ(e.access, c.access);
        EXPECT_EQ(e.frameBytes, c.frameBytes);
        EXPECT_TRUE(e.stacked);
        EXPECT_EQ(e.opcode, c.words[0]);
        EXPECT_EQ(e.address, c.address);
        EXPECT_EQ(e.handler, vectorHandler(c.vector));
        EXPECT_EQ(e.frame, kSsp - c.frameBytes);
        EXPECT_EQ(e.stackedPC, c.stackedPC);
        EXPECT_EQ(e.stackedPC, peek32(e.frame + c.frameBytes - 4));
        // A faulted write's frame holds the flags of the value written (D0 = 0: Z).
        EXPECT_EQ(e.stackedSR, c.access == FaultAccess::Write ? 0x2704 : 0x2700);
        EXPECT_EQ(e.stackedSR, peek16(e.frame + c.frameBytes - 6));
        // Told and run on: the handler ran.
        EXPECT_EQ(cpu.d[7], 1u);
    }
}

TEST_F(ExceptionObserverTest, AStopEndsTheSliceAtTheHandlerAsAStopBeforeItsFirstInstructionWould) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The same run stopped by an instruction observer before the
        // handler's first instruction: the cycles and registers a stop at
        // the handler must leave.
        start(c);
        uint32_t handler = vectorHandler(c.vector);
        const InstructionObserver o{&stopAtPC, nullptr, &handler, nullptr, nullptr};
        cpuSetInstructionObserver(&o);
        const int32_t expectedCycles = runTo(handler);
        ASSERT_EQ(cpu.pc, handler);
        const uint32_t expectedSp = cpu.a[7];
        cpuSetInstructionObserver(nullptr);

        start(c);
        Told t;
        t.verdict = ObserverVerdict::Stop;
        cpuSetExceptionObserver(&tell, &t);
        int result = 0;
        EXPECT_EQ(runTo(handler, &result), expectedCycles);
        EXPECT_EQ(result, kSliceDone);
        EXPECT_EQ(cpu.pc, handler);
        EXPECT_EQ(cpu.a[7], expectedSp);
        EXPECT_EQ(cpu.d[7], 0u);
        EXPECT_FALSE(cpuIsHalted());
        // The next slice runs the handler.
        cpuSetExceptionObserver(nullptr, nullptr);
        run(0);
        EXPECT_EQ(cpu.d[7], 1u);
    }
}

TEST_F(ExceptionObserverTest, NoInterruptIsTakenWhereAStopEndsTheSlice) {
    // The read's callback asks for a bus error and a level 7 interrupt: run
    // on, the interrupt is taken at the end of the instruction; stopped, it
    // stays pending until the next slice.
    for (const ObserverVerdict verdict : {ObserverVerdict::Run, ObserverVerdict::Stop}) {
        start(kCases[3]);
        onAccess = [](const Access&) {
            cpuRequestBusError();
            cpuRequestInterrupt(7, -1);
        };
        Told t;
        t.verdict = verdict;
        cpuSetExceptionObserver(&tell, &t);
        uint32_t at = vectorHandler(31);
        const InstructionObserver o{&stopAtPC, nullptr, &at, nullptr, nullptr};
        cpuSetInstructionObserver(&o);
        run(200);
        if (verdict == ObserverVerdict::Run) {
            ASSERT_EQ(t.entries.size(), 2u);
            EXPECT_EQ(t.entries[1].vector, 31);
            EXPECT_EQ(t.entries[1].stackedPC, vectorHandler(2));
            EXPECT_EQ(cpu.pc, vectorHandler(31));
        } else {
            ASSERT_EQ(t.entries.size(), 1u);
            EXPECT_EQ(cpu.pc, vectorHandler(2));
            EXPECT_TRUE(cpu.interrupts[0] & 0x80);
        }
    }
}

TEST_F(ExceptionObserverTest, ExceptionsTakenBetweenInstructionsStopAtOnce) {
    Told t;
    t.verdict = ObserverVerdict::Stop;
    // An interrupt at the slice start: its 56 cycles, nothing run.
    startFresh({0x4E71});
    poke16(vectorHandler(31), kHandlerMark);
    cpuSetExceptionObserver(&tell, &t);
    cpuRequestInterrupt(7, -1);
    EXPECT_EQ(run(200), 56);
    EXPECT_EQ(cpu.pc, vectorHandler(31));
    EXPECT_EQ(cpu.d[7], 0u);
    // A trace after one NOP: its 4 cycles and the trace's 36.
    startFresh({0x4E71, 0x4E71}, 0xA700);
    poke16(vectorHandler(9), kHandlerMark);
    t.entries.clear();
    EXPECT_EQ(run(200), 40);
    ASSERT_EQ(t.entries.size(), 1u);
    EXPECT_EQ(t.entries[0].vector, 9);
    EXPECT_EQ(t.entries[0].stackedPC, 0x1002u);
    EXPECT_EQ(cpu.pc, vectorHandler(9));
    EXPECT_EQ(cpu.d[7], 0u);
    // Between slices a flush takes the interrupt and is told of it; there is
    // no slice to stop.
    startFresh({0x4E71});
    t.entries.clear();
    cpuRequestInterrupt(7, -1);
    cpuFlushInterrupts();
    ASSERT_EQ(t.entries.size(), 1u);
    EXPECT_EQ(t.entries[0].vector, 31);
    EXPECT_EQ(cpu.pc, vectorHandler(31));
}

TEST_F(ExceptionObserverTest, AFrameThatCannotBeStackedIsToldAsADoubleFault) {
    start(kCases[0]);
    cpu.a[7] = 0x7FF1; // an odd supervisor stack
    Told t;
    cpuSetExceptionObserver(&tell, &t);
    int result = 0;
    run(200, &result);
    EXPECT_EQ(result, -1);
    ASSERT_EQ(t.entries.size(), 1u);
    EXPECT_FALSE(t.entries[0].stacked);
    EXPECT_EQ(t.entries[0].access, FaultAccess::Read);
    EXPECT_EQ(t.entries[0].address, 0x2001u);
    EXPECT_EQ(cpuHaltReason().cause, HaltCause::FaultInFault);
}

TEST_F(ExceptionObserverTest, AToldRunEndsAsAPlainOne) {
    loadObservedMix(*this);
    const RunOutcome plain = runObservedMix(*this);
    SetUp();
    loadObservedMix(*this);
    Told t;
    cpuSetExceptionObserver(&tell, &t);
    const RunOutcome told = runObservedMix(*this);
    expectSameOutcome(plain, told);
    // The mix's TRAP, zero divide and interrupt.
    std::vector<int> vectors;
    for (const ExceptionEntry& e : t.entries)
        vectors.push_back(e.vector);
    EXPECT_NE(std::find(vectors.begin(), vectors.end(), 29), vectors.end());
    EXPECT_NE(std::find(vectors.begin(), vectors.end(), 5), vectors.end());
}

} // namespace
} // namespace korvo::test
