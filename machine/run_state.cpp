#include "machine/run_state.h"

#include "cpu/cpu.h"
#include "machine/crash_log.h"
#include "machine/reset.h"
#include "machine/scheduler.h"

namespace korvo {

RunCounts runCounts;

namespace {

EmulationState state = EmulationState::Running;
// Set by a crash, cleared when a frame is finished.
bool crashedThisFrame = false;

void logCrash(int result) {
    const int error = appendCrashLog(crashLogPath, scheduler.frames + 1, result);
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
    if (state == EmulationState::Running)
        logCrash(result);
    if (crashedThisFrame)
        return false;
    crashedThisFrame = true;
    ++runCounts.crashes;
    resetMachineCold();
    return true;
}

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

PassResult runPass() { return state == EmulationState::Running ? runFrame() : runInstruction(); }

void resetRunCounts() {
    runCounts = {};
    crashedThisFrame = false;
}

} // namespace korvo
