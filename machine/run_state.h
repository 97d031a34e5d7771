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

struct RunCounts {
    uint64_t crashes;          // abnormal slice ends that led to a cold reset
    uint64_t crashLogs;        // crash log entries written
    uint64_t crashLogFailures; // crash log entries that could not be written
    int lastLogError;          // errno of the last failure to write one
    bool lastCrashLogged;      // the last abnormal slice end is in the log
    int lastResult;            // the last abnormal cpuExecute result
    std::string lastCrash;     // describeCrash of it, taken before the reset
    uint64_t lastCrashFrame;   // the frame it came in, counted from 1
};

// The counts of the run so far.
extern RunCounts runCounts;

// Forgets an earlier crash: the next failure is a first one again.
void resetRunCounts();

} // namespace korvo
