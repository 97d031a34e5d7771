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

ObserverVerdict RunControl::before(const InstructionStep& step) {
    RunControl& c = *this;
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

ObserverVerdict RunControl::after(const InstructionStep& step) {
    RunControl& c = *this;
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

void RunControl::access(const BusAccess& a) {
    RunControl& c = *this;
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

void RunControl::prepare(gdb::ResumeMode m, const DebugPoints& p) {
    points = &p;
    mode = m;
    stopEvent.reset();
    watchHit.reset();
    pendingVector = -1;
    // Only a run that sees every instruction knows the last one at its stop.
    if (!needsEveryInstruction())
        last.reset();
}

bool RunControl::needsAccesses() const { return !points->watchpoints().empty() || points->vectorBreaks.any(); }

bool RunControl::needsEveryInstruction() const { return mode == gdb::ResumeMode::Step || needsAccesses(); }

const uint64_t* RunControl::addressFilter() const { return points->addressFilter(); }

namespace {

ObserverVerdict beforeHook(InstructionStep& step, void* self) { return static_cast<RunControl*>(self)->before(step); }
ObserverVerdict afterHook(InstructionStep& step, void* self) { return static_cast<RunControl*>(self)->after(step); }
void accessHook(const BusAccess& a, void* self) { static_cast<RunControl*>(self)->access(a); }

} // namespace

void RunControl::start(gdb::ResumeMode m, const DebugPoints& p) {
    prepare(m, p);
    const uint64_t* filter = needsEveryInstruction() ? nullptr : addressFilter();
    // Installing rebuilds the dispatch table: an observer that fits stays.
    if (!installed || filter != installedFilter) {
        const InstructionObserver o{&beforeHook, &afterHook, this, nullptr, filter};
        cpuSetInstructionObserver(&o);
        installed = true;
        installedFilter = filter;
    }
    if (needsAccesses() != cpuObservingAccesses())
        cpuSetAccessObserver(needsAccesses() ? &accessHook : nullptr, this);
}

void RunControl::finish() {
    if (installed)
        cpuSetInstructionObserver(nullptr);
    installed = false;
    if (cpuObservingAccesses())
        cpuSetAccessObserver(nullptr, nullptr);
}

} // namespace korvo
