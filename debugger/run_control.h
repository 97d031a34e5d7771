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
    // Prepares a run (between slices): installs the instruction observer,
    // which stays until finish, and the access observer only while
    // watchpoints or vector breaks are set, since it sends every access
    // through the slow walk.
    void start(gdb::ResumeMode mode, const DebugPoints& points);
    // Removes the observers: the core runs as without the debugger.
    void finish();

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

    static ObserverVerdict before(InstructionStep& step, void* self);
    static ObserverVerdict after(InstructionStep& step, void* self);
    static void access(const BusAccess& access, void* self);
};

} // namespace korvo
