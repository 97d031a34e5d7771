#include "machine/run_state.h"

#include <algorithm>
#include <iterator>

#include "cpu/cpu.h"
#include "machine/crash_log.h"
#include "machine/reset.h"
#include "machine/scheduler.h"

namespace korvo {

RunCounts runCounts;

namespace {

EmulationState state = EmulationState::Running;
CrashReporter debugRunReporter = nullptr;
void* debugRunReporterContext = nullptr;
// Set by a crash, cleared when a frame is finished.
bool crashedThisFrame = false;
// A crash was told of and the machine has not been reset since.
bool crashPending = false;
// The interrupts taken, by level, when the frame in progress began: what a
// cold reset cuts short is counted from here.
uint64_t takenAtFrameStart[8] = {};

void startFrameCounts() { std::copy(std::begin(scheduler.taken), std::end(scheduler.taken), takenAtFrameStart); }

void logCrash(int result) {
    const int error = appendCrashLog(crashLogPath, runCounts.lastCrashFrame, result);
    if (error == 0) {
        ++runCounts.crashLogs;
    } else {
        ++runCounts.crashLogFailures;
        runCounts.lastLogError = error;
    }
    runCounts.lastCrashLogged = error == 0;
}

// Returns false when the machine failed again before finishing a frame
// since its last cold reset.
bool recover(int result) {
    noteCrash(result);
    if (crashedThisFrame)
        return false;
    resetAfterCrash();
    return true;
}

// Running: the slices of a frame, as the scheduler hands out their budgets;
// an interrupt it raises is taken at the next slice start.
PassResult runFrame() {
    for (;;) {
        const int cycles = nextEvent();
        if (cycles < 0) {
            noteFrameFinished();
            return PassResult::FrameDone;
        }
        if (cycles == 0)
            continue;
        const int result = cpuExecute(cycles);
        if (result != kSliceDone && !recover(result))
            return PassResult::Halted;
    }
}

// DebugRun: a raised interrupt is taken at once, without a slice; otherwise
// one instruction runs in a slice of 4 cycles. Such a slice anchors the bus
// grid at its own end and takes each interrupt as soon as it is raised, so
// the emulated time is not Running's (see runPass in the header).
PassResult runInstruction() {
    const int cycles = nextEvent();
    if (cycles < 0)
        noteFrameFinished();
    if (cycles == 0) {
        cpuFlushInterrupts();
        return PassResult::Continue;
    }
    const int result = cpuExecute(4);
    if (result != kSliceDone && !recover(result))
        return PassResult::Halted;
    return cycles < 0 ? PassResult::FrameDone : PassResult::Continue;
}

} // namespace

void setEmulationState(EmulationState s) { state = s; }
EmulationState emulationState() { return state; }

void setDebugRunCrashReporter(CrashReporter reporter, void* context) {
    debugRunReporter = reporter;
    debugRunReporterContext = context;
}

PassResult runPass() { return state == EmulationState::Running ? runFrame() : runInstruction(); }

void noteCrash(int result) {
    runCounts.lastResult = result;
    runCounts.lastCrash = describeCrash(result);
    runCounts.lastCrashFrame = scheduler.frames + 1;
    crashPending = true;
    if (state == EmulationState::Running)
        logCrash(result);
    else if (debugRunReporter)
        debugRunReporter(crashEntry(runCounts.lastCrashFrame, result), debugRunReporterContext);
}

bool crashAwaitsReset() { return crashPending; }

void resetAfterCrash() {
    crashedThisFrame = true;
    ++runCounts.crashes;
    restartFrameCold();
}

void restartFrameCold() {
    // What the frame ran stays in the counts since start-up: the cycles up
    // to the reset (the frame began at cycle 0, and a reset restarts it
    // there) and the interrupts taken since it began.
    noteTakenInterrupts();
    const int32_t cycles = cpu.Odometer;
    uint64_t taken[8];
    bool ran = cycles > 0;
    for (int level = 0; level < 8; ++level) {
        taken[level] = scheduler.taken[level] - takenAtFrameStart[level];
        ran |= taken[level] != 0;
    }
    if (ran) {
        ++runCounts.framesCutShort;
        runCounts.cutShortCycles += static_cast<uint64_t>(cycles > 0 ? cycles : 0);
        for (int level = 0; level < 8; ++level)
            runCounts.cutShortTaken[level] += taken[level];
    }
    crashPending = false;
    resetMachineCold();
    startFrameCounts();
}

void noteFrameFinished() {
    crashedThisFrame = false;
    startFrameCounts();
}

void resetRunCounts() {
    runCounts = {};
    crashedThisFrame = false;
    crashPending = false;
    startFrameCounts();
}

} // namespace korvo
