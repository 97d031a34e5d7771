#include "debugger/run_control.h"

#include <algorithm>

#include "cpu/cpu.h"

namespace korvo {

using gdb::StopEvent;

ObserverVerdict RunControl::stopWith(const StopEvent& e) {
    stopEvent = e;
    // The budget ends at the odometer plus the slice's length, which an
    // instruction that cut its slice short (RTE) has already lowered.
    cutEnd = cpu.Odometer + cpu.sliceLength;
    return ObserverVerdict::Stop;
}

int32_t RunControl::remainingBudget() const {
    const int32_t left = cutEnd - cpuReadOdometer();
    return stopEvent && left > 0 ? left : 0;
}

ObserverVerdict RunControl::before(InstructionStep& step, void* self) {
    auto& c = *static_cast<RunControl*>(self);
    // Something between the last instruction and this one: an exception
    // entry that stacked into a watched range, or the vector the user
    // breaks on, whose handler starts here.
    if (c.watchHit) [[unlikely]] {
        const StopEvent e = *c.watchHit;
        c.watchHit.reset();
        return c.stopWith(e);
    }
    if (c.pendingVector >= 0) [[unlikely]] {
        const bool entered = (step.pc & 0xFFFFFF) == (c.pendingHandler & 0xFFFFFF);
        const int vector = c.pendingVector;
        c.pendingVector = -1;
        if (entered) {
            StopEvent e{StopEvent::Kind::Vector};
            e.vector = static_cast<uint8_t>(vector);
            return c.stopWith(e);
        }
    }
    if (c.points->isBreakpoint(step.pc)) [[unlikely]]
        return c.stopWith(StopEvent{StopEvent::Kind::Breakpoint});
    return ObserverVerdict::Run;
}

ObserverVerdict RunControl::after(InstructionStep& step, void* self) {
    auto& c = *static_cast<RunControl*>(self);
    c.last = Instruction{step.pc, step.startTime, step.endTime - step.startTime};
    if (c.watchHit) [[unlikely]] {
        const StopEvent e = *c.watchHit;
        c.watchHit.reset();
        return c.stopWith(e);
    }
    if (c.mode == gdb::ResumeMode::Step)
        return c.stopWith(StopEvent{StopEvent::Kind::Step});
    return ObserverVerdict::Run;
}

void RunControl::access(const BusAccess& a, void* self) {
    auto& c = *static_cast<RunControl*>(self);
    // An exception entry reads its vector as a long at 4 * vector: two word
    // reads, the high word first.
    if (!a.write && a.address < 0x400) {
        const uint32_t vector = a.address >> 2;
        if ((a.address & 3) == 0 && c.points->vectorBreaks[vector]) {
            c.pendingVector = static_cast<int>(vector);
            c.pendingHandler = a.value << 16;
        } else if ((a.address & 3) == 2 && c.pendingVector == static_cast<int>(vector)) {
            c.pendingHandler |= a.value & 0xFFFF;
        }
    }
    if (c.watchHit)
        return;
    for (const Watchpoint& w : c.points->watchpoints()) {
        const bool kindMatches = w.kind == WatchKind::Access || (w.kind == WatchKind::Write) == a.write;
        const uint32_t low = std::max(a.address, w.address);
        const uint32_t high = std::min(a.address + a.size, w.address + w.length);
        if (kindMatches && low < high) {
            StopEvent e{StopEvent::Kind::Watchpoint};
            e.address = low;
            e.watch = w.kind;
            c.watchHit = e;
            return;
        }
    }
}

void RunControl::start(gdb::ResumeMode m, const DebugPoints& p) {
    points = &p;
    mode = m;
    stopEvent.reset();
    watchHit.reset();
    pendingVector = -1;
    // A step, a watchpoint and a vector break need every instruction seen;
    // a run to breakpoints only the instructions at their addresses, so that
    // it goes at nearly the core's own speed.
    const bool watching = !p.watchpoints().empty() || p.vectorBreaks.any();
    const uint64_t* filter = m == gdb::ResumeMode::Step || watching ? nullptr : p.addressFilter();
    // Only a run that sees every instruction knows the last one at its stop.
    if (filter)
        last.reset();
    // Installing rebuilds the dispatch table: an observer that fits stays
    // from one run to the next, so that single steps stay cheap.
    if (!installed || filter != installedFilter) {
        const InstructionObserver o{&before, &after, this, nullptr, filter};
        cpuSetInstructionObserver(&o);
        installed = true;
        installedFilter = filter;
    }
    if (watching != cpuObservingAccesses())
        cpuSetAccessObserver(watching ? &access : nullptr, this);
}

void RunControl::finish() {
    if (installed)
        cpuSetInstructionObserver(nullptr);
    installed = false;
    if (cpuObservingAccesses())
        cpuSetAccessObserver(nullptr, nullptr);
}

} // namespace korvo
