// Stops and steps under the debugger keep the emulated time: a program run
// to its end through breakpoints, single steps, a watchpoint and a vector
// break, each resumed in what remains of the slice it stopped in, ends with
// the same cycle count, registers and memory as the same program run
// freely, and every callback sees its access at the same cycle time. Wait
// states of 2 cycles put the program off the 4-cycle grid, where a stepper
// that ran each instruction in a budget of its own would move it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpu/observe.h"
#include "debugger/run_control.h"
#include "test_programs.h"
#include "tests/support/cpu_fixture.h"
#include "tests/support/observed_mix.h"

namespace korvo::test {
namespace {

using gdb::ResumeMode;
using gdb::StopEvent;
using programs::observed_mix;
using programs::observed_mix_size;

constexpr uint32_t kStart = kMixStart;
constexpr uint32_t kRte = kMixRte;
constexpr int32_t kSlice = 60;
constexpr int kInterruptAfterSlice = 12;

using Outcome = RunOutcome;

class RunControlTest : public CpuFixture {
protected:
    RunControl control;
    DebugPoints points;
    int32_t carried = 0; // what remains of a slice a stop cut short
    int slicesDone = 0;

    void TearDown() override {
        control.finish();
        CpuFixture::TearDown();
    }

    void startMix(int waitStates) {
        loadObservedMix(*this);
        // 4: every access stays on the grid. 2, on reads only: the I/O reads
        // (a word and a long) put the time 2 cycles off it.
        if (waitStates == 4)
            ioWaitStates = 4;
        else
            waitOnReads(waitStates);
        slicesDone = 0;
        carried = 0;
    }

    // The interrupt falls after the twelfth whole slice, in both runs.
    bool interrupt = true;
    void sliceEnded() {
        if (++slicesDone == kInterruptAfterSlice && interrupt)
            cpuRequestInterrupt(5, -1);
    }

    Outcome freeRun(int waitStates) {
        startMix(waitStates);
        for (int i = 0; i < 10000 && !cpuIsStopped(); ++i) {
            run(kSlice);
            sliceEnded();
        }
        EXPECT_TRUE(cpuIsStopped());
        return captureOutcome(*this);
    }

    // The run loop of a target under the debugger: slices of kSlice, a
    // slice cut by a stop resumed with what remains of it.
    StopEvent resume(ResumeMode mode) {
        control.start(mode, points);
        for (int i = 0; i < 10000 && !cpuIsStopped(); ++i) {
            cpuExecute(carried > 0 ? carried : kSlice);
            carried = control.stop() ? control.remainingBudget() : 0;
            // A slice is whole when nothing of it is left, as in the free run.
            if (carried == 0)
                sliceEnded();
            if (control.stop())
                return *control.stop();
        }
        return StopEvent{StopEvent::Kind::Exited};
    }
};

TEST_F(RunControlTest, StopsAndStepsKeepTheCyclesAndEveryAccessTime) {
    for (const int waitStates : {4, 2}) {
        SCOPED_TRACE(waitStates);
        const Outcome free = freeRun(waitStates);
        ASSERT_FALSE(free.io.empty());

        startMix(waitStates);
        const uint32_t loopBody = kStart + 10; // 1: move.l %d0,(%a0)+
        const uint32_t trapAt = kStart + observed_mix_size - 18;
        ASSERT_EQ(peek16(trapAt), 0x4E41);
        // A breakpoint in the loop, stepped over as GDB does: removed, one
        // step, put back, and on. The level 5 interrupt falls in the loop:
        // a break on its vector stops before the handler.
        points.insertBreakpoint(loopBody);
        points.vectorBreaks[29] = true;
        int hits = 0, interrupts = 0;
        while (hits < 21) {
            const StopEvent e = resume(ResumeMode::Continue);
            if (e.kind == StopEvent::Kind::Vector) {
                ++interrupts;
                EXPECT_EQ(e.vector, 29);
                EXPECT_EQ(cpu.pc, kRte);
                continue;
            }
            ASSERT_EQ(e.kind, StopEvent::Kind::Breakpoint);
            ++hits;
            EXPECT_EQ(cpu.pc, loopBody);
            points.removeBreakpoint(loopBody);
            EXPECT_EQ(resume(ResumeMode::Step).kind, StopEvent::Kind::Step);
            EXPECT_EQ(cpu.pc, loopBody + 2);
            points.insertBreakpoint(loopBody);
        }
        EXPECT_EQ(interrupts, 1);
        points.clearBreakpointsAndWatchpoints();
        points.vectorBreaks.reset();
        // Steps through the I/O accesses, whose wait states take the time
        // off the grid inside the slice, and through the rounded TAS after
        // them, which a watchpoint on its operand stops after: each step
        // resumes what remains of its slice.
        uint32_t ioRead = kStart;
        while (ioRead < kStart + observed_mix_size && peek32(ioRead + 2) != 0xFF8000) // move.w $FF8000,d2
            ioRead += 2;
        ASSERT_EQ(peek16(ioRead), 0x3439);
        points.insertBreakpoint(ioRead);
        ASSERT_EQ(resume(ResumeMode::Continue).kind, StopEvent::Kind::Breakpoint);
        points.removeBreakpoint(ioRead);
        points.insertWatchpoint({0x3100, 1, WatchKind::Write});
        const size_t ioBefore = accesses.size();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(resume(ResumeMode::Step).kind, StopEvent::Kind::Step);
        EXPECT_EQ(accesses.size(), ioBefore + 6); // word, two words, byte, two words
        const StopEvent e = resume(ResumeMode::Step);
        ASSERT_EQ(e.kind, StopEvent::Kind::Watchpoint);
        EXPECT_EQ(e.address, 0x3100u);
        EXPECT_EQ(peek16(cpu.pc - 4), 0x4AF8); // tas $3100.w just ran
        points.clearBreakpointsAndWatchpoints();
        // A break on the TRAP's vector: before the handler's first instruction.
        points.vectorBreaks[33] = true;
        const StopEvent trap = resume(ResumeMode::Continue);
        ASSERT_EQ(trap.kind, StopEvent::Kind::Vector);
        EXPECT_EQ(trap.vector, 33);
        EXPECT_EQ(cpu.pc, kRte);
        EXPECT_EQ(peek32(cpu.a[7] + 2), trapAt + 2);
        // Steps through the RTE and on, each one exactly one instruction.
        for (int i = 0; i < 12; ++i) {
            const int32_t before = cpuReadOdometer();
            EXPECT_EQ(resume(ResumeMode::Step).kind, StopEvent::Kind::Step);
            ASSERT_TRUE(control.lastInstruction());
            EXPECT_EQ(control.lastInstruction()->start, before);
            EXPECT_GE(control.lastInstruction()->cycles, 4);
        }
        points.vectorBreaks.reset();
        // On to the STOP.
        EXPECT_EQ(resume(ResumeMode::Continue).kind, StopEvent::Kind::Exited);
        control.finish();
        expectSameOutcome(free, captureOutcome(*this));
    }
}

TEST_F(RunControlTest, SlicesOfTheirOwnWouldMoveTheGrid) {
    // What the run control avoids: one instruction a slice of 1 cycle (the
    // smallest budget that runs one) charges each rounded instruction up to
    // the grid of its own slice, one cycle more each time.
    interrupt = false;
    const Outcome free = freeRun(4);
    startMix(4);
    for (int i = 0; i < 100000 && !cpuIsStopped(); ++i)
        run(1);
    EXPECT_GT(cpu.Odometer, free.cycles);
}

} // namespace
} // namespace korvo::test
