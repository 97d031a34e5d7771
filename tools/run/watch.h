// What korvo-run watches of a run through the core's observers
// (cpu/observe.h): the trace, the profile, the call graph,
// --cycles-between, the instruction limit, the end of a STOP, and the
// exceptions, which end the run when the program has no handler for one. A
// plain run observes STOP alone (the others are only counted) and is told
// of exceptions only, so it runs at the core's speed.
#pragma once
#include <cstdint>
#include <optional>

#include "cpu/observe.h"
#include "debugger/run_control.h"
#include "tools/run/call_graph.h"
#include "tools/run/profile.h"
#include "tools/run/trace.h"

namespace korvo::run {

struct Watch {
    TraceWriter* trace = nullptr;
    Profiler* profiler = nullptr;
    CyclesBetween* between = nullptr;
    CallGraph* callGraph = nullptr;
    uint64_t instructionLimit = 0; // 0: none

    // The debugger's run control (korvo-run --gdb): its hooks see the
    // instructions and accesses its run needs (at the least those at its
    // breakpoints), and a stop it asks for pauses the run at that
    // instruction boundary. pausePoll, asked between slices, pauses the run
    // when it returns true (GDB's interrupt).
    RunControl* debugger = nullptr;
    bool (*pausePoll)(void* context) = nullptr;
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
    bool pauseRequested = false; // the debugger stopped the slice
    // The first exception of the slice that the program has no handler for
    // (its vector holds 0: the slice ended where its handler would begin),
    // or whose frame could not be stacked (the processor halts).
    std::optional<ExceptionEntry> crash;
    // The last bus or address error of the slice, for a halt whose handler
    // cannot be fetched.
    std::optional<ExceptionEntry> lastFault;

    // Installs the core's observers for what is asked (between slices), and
    // takes them away again.
    void install();
    void remove();
    // Whether every instruction goes through the hooks.
    bool observesEveryInstruction() const;
    // Whether the bus accesses do.
    bool observesAccesses() const;
};

} // namespace korvo::run
