// korvo's run loop and progress line: Ctrl-C stops the loop between passes
// with the frames counted so far, and the progress line comes at most every
// kProgressInterval seconds of host time (given, not read from a clock).
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "frontend/progress.h"
#include "frontend/run_loop.h"
#include "machine/run_state.h"
#include "machine/scheduler.h"
#include "tests/support/machine_fixture.h"

namespace korvo::test {
namespace {

class RunLoop : public MachineFixture {
protected:
    void TearDown() override {
        stopRequested = 0;
        std::signal(SIGINT, SIG_DFL);
        setEmulationState(EmulationState::Running);
    }
};

TEST_F(RunLoop, ASigintStopsTheLoopAfterTheFrameItCameIn) {
    struct Row { EmulationState state; uint64_t limit, interruptAt, frames; RunEnd end; };
    const Row rows[] = {
        {EmulationState::Running, 10, 3, 3, RunEnd::Interrupted},
        {EmulationState::DebugRun, 10, 1, 1, RunEnd::Interrupted},
        {EmulationState::Running, 10, 10, 10, RunEnd::FramesDone},  // the last frame: nothing left to stop
        {EmulationState::Running, 4, 0, 4, RunEnd::FramesDone},     // no signal
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(int(row.state)) + " at " + std::to_string(row.interruptAt));
        SetUp();
        setEmulationState(row.state);
        installInterruptHandler();
        std::vector<uint64_t> seen;
        const RunResult r = runFrames(row.limit, [&](uint64_t frames) {
            seen.push_back(frames);
            if (frames == row.interruptAt)
                std::raise(SIGINT);
        });
        EXPECT_EQ(r.frames, row.frames);
        EXPECT_EQ(r.end, row.end);
        EXPECT_EQ(seen.size(), row.frames);
        EXPECT_EQ(scheduler.frames, row.frames);  // no pass ran after the signal
        TearDown();
    }
}

TEST_F(RunLoop, ARequestBeforeTheStartRunsNoFrame) {
    stopRequested = 1;
    const RunResult r = runFrames(5);
    EXPECT_EQ(r.frames, 0u);
    EXPECT_EQ(r.end, RunEnd::Interrupted);
}

// A Ctrl-C after the first one only asks again: the handler stays, so the
// summary is never lost to a second signal; and it restarts no system call,
// so one pressed while a write of the summary blocks ends that write.
TEST_F(RunLoop, EverySigintIsCaughtAndNoneRestartsACall) {
    installInterruptHandler();
    for (int n = 1; n <= 3; ++n) {
        std::raise(SIGINT);
        EXPECT_EQ(stopRequested, 1) << n;
        struct sigaction now = {};
        sigaction(SIGINT, nullptr, &now);
        EXPECT_EQ(now.sa_handler, &onInterruptSignal) << n;
        EXPECT_EQ(now.sa_flags & (SA_RESETHAND | SA_RESTART), 0) << n;
    }
}

TEST(Progress, ALineAtMostEveryIntervalWithFramesEmulatedTimeAndSpeed) {
    ProgressMeter meter(5000);
    struct Step { uint64_t frames; double seconds; const char* line; };
    const Step steps[] = {
        {10, 0.1, ""},  // too soon after the start
        {25, 0.25, "korvo: 25 of 5000 frames, 0.5 s emulated, 2.00x real time"},
        {40, 0.4, ""},  // too soon after the last line
        {100, 0.5, "korvo: 100 of 5000 frames, 2.0 s emulated, 4.00x real time"},
        {5000, 200.0, "korvo: 5000 of 5000 frames, 100.0 s emulated, 0.50x real time"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.frames);
        EXPECT_EQ(meter.update(step.frames, step.seconds), step.line);
    }
}

} // namespace
} // namespace korvo::test
