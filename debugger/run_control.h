// A run under the debugger, on the core's observers: it stops before an
// instruction at a breakpoint, after one instruction when stepping, after an
// instruction that touched a watched range, and before the first
// instruction of a handler whose vector the user breaks on. Every stop lies
// at an instruction boundary inside a slice, and the run loop resumes the
// slice with what remains of its budget (remainingBudget), so the emulated
// time is exactly that of a run without the debugger.
#pragma once
#include <cstdint>
#include <optional>

#include "cpu/observe.h"
#include "debugger/debug_points.h"
#include "debugger/gdb_session.h"

namespace korvo {

class RunControl {
public:
    // Prepares a run (between slices) in `mode` against `points`.
    void prepare(gdb::ResumeMode mode, const DebugPoints& points);
    // Prepares a run and installs the run control as the core's observers,
    // where nothing else watches the run (korvo). The instruction observer
    // stays from one run to the next while it fits, so that single steps
    // stay cheap; the access observer is there only while watchpoints or
    // vector breaks are set, since it sends every access through the slow
    // walk.
    void start(gdb::ResumeMode mode, const DebugPoints& points);
    // Removes the observers start installed: the core runs as without the
    // debugger.
    void finish();

    // For a run loop that owns the core's observers and calls the hooks
    // below from its own (korvo-run's): what the prepared run needs. A step,
    // a watchpoint and a vector break need every instruction seen; a run to
    // breakpoints only the instructions whose bit addressFilter sets.
    bool needsEveryInstruction() const;
    bool needsAccesses() const;
    const uint64_t* addressFilter() const;
    ObserverVerdict before(const InstructionStep& step);
    ObserverVerdict after(const InstructionStep& step);
    void access(const BusAccess& access);

    // Set once the run is to stop; the slice has ended at the boundary.
    const std::optional<gdb::StopEvent>& stop() const { return stopEvent; }

    // What remains of the budget of the slice that the stop cut short, right
    // after that slice: 0 when the slice would have ended there anyway (its
    // budget spent, or cut by its last instruction, as RTE and a STOP do).
    // A run loop that hands out budgets of its own resumes with it, so that
    // every budget ends where it ends in a run without stops: the 68000's
    // 4-cycle grid is anchored at the end of the budget. (The machine's
    // scheduler needs none of this: its budgets end at events.)
    int32_t remainingBudget() const;

    // The last instruction of a run that saw every instruction (a step, a
    // run with watchpoints): its PC, the cycle time (as cpuReadOdometer
    // counts) at which it began and what it took, including any exception
    // it raised. Nothing after a run to breakpoints, which sees only the
    // instructions at their addresses.
    struct Instruction {
        uint32_t pc;
        int32_t start;
        int32_t cycles;
    };
    const std::optional<Instruction>& lastInstruction() const { return last; }
    void forgetLastInstruction() { last.reset(); }

private:
    const DebugPoints* points = nullptr;
    bool installed = false;
    const uint64_t* installedFilter = nullptr;
    gdb::ResumeMode mode = gdb::ResumeMode::Continue;
    std::optional<gdb::StopEvent> stopEvent;
    std::optional<Instruction> last;
    // An access to a watched range, waiting for the instruction's end.
    std::optional<gdb::StopEvent> watchHit;
    // The vector read by an exception entry that the user breaks on: the
    // stop comes when the handler it read is about to run.
    int pendingVector = -1;
    uint32_t pendingHandler = 0;
    // Where the budget of the slice being stopped ends, as a cycle time.
    int32_t cutEnd = 0;

    ObserverVerdict stopWith(const gdb::StopEvent& e);

};

} // namespace korvo
