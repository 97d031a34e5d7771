#include "machine/run_state.h"

#include "cpu/cpu.h"
#include "cpu/observe.h"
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

// The slices of a frame, as the scheduler hands out their budgets; a raised
// interrupt is taken at the next slice start. Running runs them all in one
// pass; DebugRun ends the pass after the first slice, which the observer
// below has cut after its first instruction.
PassResult runSlices(bool onePass) {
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
        if (onePass)
            return PassResult::Continue;
    }
}

// DebugRun's slices are Running's, cut after one instruction by the core's
// observer at the instruction boundary, so every instruction and interrupt
// takes the cycles it takes in Running. Stepping by slices of their own (4
// cycles, each interrupt flushed as soon as it is raised) would take
// same-moment events in another order (the last line's HBL before the
// frame's VBL), and a budget that does not end on the grid would move it.
ObserverVerdict stopAfterInstruction(InstructionStep&, void*) { return ObserverVerdict::Stop; }
const InstructionObserver kOneInstruction{nullptr, &stopAfterInstruction, nullptr, nullptr, nullptr};
bool observerInstalled = false;

PassResult runInstruction() {
    if (!observerInstalled) {
        cpuSetInstructionObserver(&kOneInstruction);
        observerInstalled = true;
    }
    return runSlices(true);
}

} // namespace

void setEmulationState(EmulationState s) {
    state = s;
    if (s == EmulationState::Running && observerInstalled) {
        cpuSetInstructionObserver(nullptr);
        observerInstalled = false;
    }
}
EmulationState emulationState() { return state; }

void setDebugRunCrashReporter(CrashReporter reporter, void* context) {
    debugRunReporter = reporter;
    debugRunReporterContext = context;
}

PassResult runPass() { return state == EmulationState::Running ? runSlices(false) : runInstruction(); }

void resetRunCounts() {
    runCounts = {};
    crashedThisFrame = false;
}

} // namespace korvo
