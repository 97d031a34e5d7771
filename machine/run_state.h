// The run state and one pass of the host loop in it: a whole frame in
// Running, one instruction in DebugRun.
#pragma once
#include <cstdint>
#include <string>

namespace korvo {

// Running (the default): runPass runs a whole frame. DebugRun: one
// instruction a pass, in slices of its own (see runPass).
enum class EmulationState : uint8_t { Running, DebugRun };

// Sets and gives the run state (between passes).
void setEmulationState(EmulationState state);
EmulationState emulationState();

enum class PassResult : uint8_t {
    Continue,  // DebugRun: an instruction ran (or the stopped processor waited for the next event)
    FrameDone, // the frame's end was reached in this pass
    Halted,    // the machine failed again right after a cold reset
};

// Running: asks nextEvent for budgets and runs slices until the frame ends.
// DebugRun: takes an interrupt the scheduler has just raised at once
// (cpuFlushInterrupts, no slice), and otherwise runs one instruction in a
// slice of 4 cycles. Its emulated time differs from Running's: each slice
// anchors the 4-cycle bus grid at the end of its own budget, and events due
// at the same moment are taken one by one as they are raised (the last
// line's HBL before the frame's VBL), so korvo -d -f 50 on the built-in ROM
// counts 92 cycles more than a plain run.
// A slice that ends abnormally resets the machine cold (in Running after
// appending an entry to the crash log); one that fails again before the
// frame that reset started is over means the image cannot run (it too is
// logged in Running). DebugRun writes no log: it hands the entry
// to the reporter set with setDebugRunCrashReporter, if any.
PassResult runPass();

// Where DebugRun reports each crash, with the entry the crash log would get
// (see crashEntry); none when null, the default.
using CrashReporter = void (*)(const std::string& entry, void* context);
void setDebugRunCrashReporter(CrashReporter reporter, void* context);

// A crash a debugger stops at, and then resets, goes through the steps
// runPass takes at once: noteCrash when the slice ends abnormally, then
// resetAfterCrash.

// Tells of the slice that just ended abnormally with `result` (cpuExecute's
// result), before anything is reset: sets the last crash in runCounts and,
// in Running, appends the entry to the crash log (DebugRun hands it to its
// reporter). The crash then awaits a reset.
void noteCrash(int result);

// True from noteCrash to the next restartFrameCold.
bool crashAwaitsReset();

// The cold reset after a crash: counted in runCounts.crashes, then
// restartFrameCold. A second crash before the restarted frame is over makes
// runPass give up (PassResult::Halted).
void resetAfterCrash();

// A cold reset (resetMachineCold) in the middle of a frame: the frame is cut
// short and starts again at its cycle 0. The cycles it ran and the
// interrupts it took stay in the counts since start-up; runCounts counts
// them apart, so that those counts add up: emulatedCycles() is the frames
// finished times kFrameCycles, plus cutShortCycles, plus the Odometer.
void restartFrameCold();

// The frame's end was reached (nextEvent returned -1): for a loop of its own
// that runs the machine's frames, as runPass does.
void noteFrameFinished();

struct RunCounts {
    uint64_t crashes;          // abnormal slice ends that led to a cold reset
    uint64_t crashLogs;        // crash log entries written
    uint64_t crashLogFailures; // crash log entries that could not be written
    int lastLogError;          // errno of the last failure to write one
    bool lastCrashLogged;      // the last abnormal slice end is in the log
    int lastResult;            // the last abnormal cpuExecute result
    std::string lastCrash;     // describeCrash of it, taken before the reset
    uint64_t lastCrashFrame;   // the frame it came in, counted from 1
    uint64_t framesCutShort;   // frames a cold reset cut short and started again
    uint64_t cutShortCycles;   // the cycles they ran before it
    uint64_t cutShortTaken[8]; // the interrupts taken in them, by level
};

// The counts of the run so far.
extern RunCounts runCounts;

// Forgets an earlier crash (the next failure is a first one again) and the
// counts; the frame in progress begins here.
void resetRunCounts();

} // namespace korvo
