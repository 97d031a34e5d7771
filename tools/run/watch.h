// What korvo-run watches of a run through the core's observers
// (cpu/observe.h): the trace, the profile, --cycles-between, the
// instruction limit, and the end of a STOP. A plain run observes STOP
// alone (the others are only counted), so it runs at the core's speed.
#pragma once
#include <cstdint>

#include "cpu/observe.h"
#include "tools/run/profile.h"
#include "tools/run/trace.h"

namespace korvo::run {

struct Watch {
    TraceWriter* trace = nullptr;
    bool traceBus = false; // the trace wants the bus accesses
    Profiler* profiler = nullptr;
    CyclesBetween* between = nullptr;
    uint64_t instructionLimit = 0; // 0: none

    // A hook of a debugger: asked before each instruction when set; true
    // ends the slice before it and the run pauses.
    bool (*pauseBefore)(const InstructionStep& step, void* context) = nullptr;
    void* pauseContext = nullptr;

    // The run's cycle count at cycle time 0 of the running slice: run
    // cycles = base + the core's cycle time. Set by the run loop.
    int64_t base = 0;
    // The run's instruction count, kept by the after hook while it sees
    // every instruction (for the limit).
    uint64_t instructions = 0;

    // What the last slice saw.
    bool stopped = false;        // a STOP stopped the processor
    int64_t stopEnd = 0;         // in run cycles: where the STOP ended
    bool limitReached = false;   // the instruction limit was reached
    bool pauseRequested = false; // pauseBefore asked for a pause

    // Installs the core's observers for what is asked (between slices), and
    // takes them away again.
    void install();
    void remove();
    // Whether every instruction goes through the hooks.
    bool observesEveryInstruction() const;
};

} // namespace korvo::run
