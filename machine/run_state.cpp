#include "machine/run_state.h"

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
    runCounts.lastResult = result;
    runCounts.lastCrash = describeCrash(result);
    runCounts.lastCrashFrame = scheduler.frames + 1;
    if (state == EmulationState::Running)
        logCrash(result);
    else if (debugRunReporter)
        debugRunReporter(crashEntry(runCounts.lastCrashFrame, result), debugRunReporterContext);
    if (crashedThisFrame)
        return false;
    crashedThisFrame = true;
    ++runCounts.crashes;
    resetMachineCold();
    return true;
}

// Running: the slices of a frame, as the scheduler hands out their budgets;
// an interrupt it raises is taken at the next slice start.
PassResult runFrame() {
    for (;;) {
        const int cycles = nextEvent();
        if (cycles < 0) {
            crashedThisFrame = false;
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
        crashedThisFrame = false;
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

void resetRunCounts() {
    runCounts = {};
    crashedThisFrame = false;
}

} // namespace korvo
