#include "tools/run/run_loop.h"

#include <algorithm>
#include <cstdio>

#include "cpu/cpu.h"
#include "machine/scheduler.h"
#include "tools/common/grouped.h"
#include "tools/run/crash.h"
#include "tools/run/format.h"

namespace korvo::run {

volatile std::sig_atomic_t interruptRequested = 0;

namespace {

// Flat RAM has no events: long slices, a few a second of host time, so
// that Ctrl-C and the limits are looked at often enough.
constexpr int32_t kFlatSlice = 1 << 20;

// The budget of a slice that may reach the cycle limit. Each instruction of
// a slice ends on the 4-cycle grid anchored at the end of its budget (the
// core rounds what remains down to a multiple of 4, and korvo-run's devices
// charge whole bus cycles), so a budget shortened by a multiple of 4 keeps
// every instruction's cycles and ends the slice at the first instruction
// that ends at or after the limit. Past the limit (a STOP waited beyond
// it): one instruction.
int32_t limitedBudget(int32_t budget, uint64_t now, uint64_t limit) {
    if (now >= limit)
        return budget & 3;
    const uint64_t end = now + static_cast<uint64_t>(budget);
    if (end <= limit)
        return budget;
    return budget - static_cast<int32_t>((end - limit) & ~uint64_t{3});
}

} // namespace

RunEnd runProgram(const Target& target, Watch& watch, RunState& state) {
    const bool st = target.machine == MachineKind::St;
    for (;;) {
        if (interruptRequested)
            return RunEnd{EndKind::Interrupted};
        if (watch.pausePoll && watch.pausePoll(watch.pauseContext))
            return RunEnd{EndKind::Paused};
        if (state.maxCycles && state.lastEnd >= state.maxCycles) {
            state.cycles = state.lastEnd;
            return RunEnd{EndKind::CycleLimit};
        }
        // What remains of a slice the debugger stopped, else a whole one.
        int32_t budget = state.carriedBudget > 0 ? state.carriedBudget : kFlatSlice;
        state.carriedBudget = 0;
        if (st) {
            // As the machine runs: a slice to the next event; none after an
            // interrupt was raised (the next slice's start takes it) or the
            // frame's end.
            budget = nextEvent();
            if (budget <= 0)
                continue;
        }
        // A stopped processor runs nothing in its slice: the limit waits
        // for the instruction after it wakes.
        if (state.maxCycles && !cpuIsStopped())
            budget = limitedBudget(budget, state.cycles, state.maxCycles);
        watch.stopped = watch.limitReached = watch.pauseRequested = false;
        watch.crash.reset();
        watch.lastFault.reset();
        const int32_t odometer = cpu.Odometer;
        watch.base = static_cast<int64_t>(state.cycles) - odometer;
        watch.instructions = state.instructions;
        cpuResetObservedInstructions();
        const int result = cpuExecute(budget);
        state.cycles += static_cast<uint32_t>(cpu.Odometer - odometer);
        state.instructions += cpuObservedInstructions();
        if (!cpuIsStopped())
            state.lastEnd = state.cycles;
        else if (watch.stopped)
            state.lastEnd = static_cast<uint64_t>(watch.stopEnd);
        if (!st && cpu.Odometer > (1 << 30))
            cpuTripOdometer();

        if (console.exitRequested)
            return RunEnd{EndKind::Exited, console.exitStatus};
        if (result == -1) {
            const HaltReason halt = cpuHaltReason();
            RunEnd end{EndKind::Halted};
            end.halt = halt;
            end.exception = watch.crash && !watch.crash->stacked ? watch.crash
                            : halt.cause == HaltCause::UnfetchableHandler ? watch.lastFault
                                                                           : std::nullopt;
            return end;
        }
        if (watch.crash) {
            RunEnd end{EndKind::NoHandler};
            end.exception = watch.crash;
            return end;
        }
        if (watch.limitReached)
            return RunEnd{EndKind::InstructionLimit};
        if (watch.pauseRequested) {
            // Flat RAM's slices are the loop's own: the next run resumes the
            // stopped one with what remains of it, so that its budget ends
            // where it ends without the debugger (the scheduler's budgets
            // end at its events anyway).
            if (!st && watch.debugger)
                state.carriedBudget = watch.debugger->remainingBudget();
            return RunEnd{EndKind::Paused};
        }
        if (!cpuIsStopped()) {
            state.waiting = false;
            continue;
        }
        if (watch.stopped) {
            state.waiting = true;
            state.stopEnd = watch.stopEnd;
        }
        // Flat RAM raises no interrupt; on the ST only levels above the mask
        // end a STOP, and nothing raises level 7. Else a frame's worth of
        // waiting with no interrupt ends it.
        const uint32_t mask = (cpu.sr >> 8) & 7;
        if (!st || mask >= 6 || state.cycles - static_cast<uint64_t>(state.stopEnd) >= kFrameCycles) {
            state.cycles = static_cast<uint64_t>(state.stopEnd);
            return RunEnd{EndKind::Stopped};
        }
    }
}

std::string describeEnd(const RunEnd& end, const RunState& state, const SymbolTable& symbols) {
    const uint32_t pc = cpu.pc & 0xFFFFFE;
    switch (end.kind) {
    case EndKind::Stopped:
        return format("the program stopped: STOP #$%04x at $%06x, and no interrupt can end it", cpu.sr & 0xFFFF,
                      (pc - 4) & 0xFFFFFF);
    case EndKind::Exited:
        return format("the program exited with status %d", end.exitStatus);
    case EndKind::NoHandler:
        return "an exception with no handler: " + describeException(*end.exception, symbols);
    case EndKind::Halted:
        return describeHalt(end.halt, end.exception, symbols);
    case EndKind::CycleLimit:
        return format("the cycle limit was reached (%s)", tools::counted(state.maxCycles, "cycle", "cycles").c_str());
    case EndKind::InstructionLimit:
        return format("the instruction limit was reached (%s)",
                      tools::counted(state.instructions, "instruction", "instructions").c_str());
    case EndKind::Interrupted:
        return "interrupted (Ctrl-C)";
    case EndKind::Killed:
        return "GDB killed the program";
    case EndKind::Paused:
        return format("paused at $%06x", pc);
    }
    return {};
}

std::string describeRegisters() {
    std::string s;
    for (int bank = 0; bank < 2; ++bank) {
        const uint32_t* r = bank ? cpu.a : cpu.d;
        s += "  ";
        for (int i = 0; i < 8; ++i)
            s += format("%s%c%d %08x", i ? "  " : "", bank ? 'A' : 'D', i, r[i]);
        s += '\n';
    }
    const bool supervisor = cpu.sr & 0x2000;
    const uint32_t sr = cpu.sr & 0xFFFF;
    s += format("  PC %08x  SR %04x (%c%c %c%c%c%c%c, mask %u)  USP %08x  SSP %08x\n", cpu.pc & ~1u, sr,
                (sr & 0x8000) ? 'T' : '-', supervisor ? 'S' : 'U', (sr & 0x10) ? 'X' : '-', (sr & 8) ? 'N' : '-',
                (sr & 4) ? 'Z' : '-', (sr & 2) ? 'V' : '-', (sr & 1) ? 'C' : '-', (sr >> 8) & 7,
                supervisor ? cpu.ASP : cpu.a[7], supervisor ? cpu.a[7] : cpu.ASP);
    return s;
}

} // namespace korvo::run
