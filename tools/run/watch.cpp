/*
 * Turns the core's observer callbacks into calls on whichever tools are set, and into flags saying
 * why a slice ended. Installing passes the Watch itself as the context pointer, so it must stay
 * alive and in place until removal. Core times count from the slice's start, and adding base makes
 * them run cycles, so base must be current before a slice runs.
 */
#include "tools/run/watch.h"

#include "cpu/context.h"

namespace korvo::run {

namespace {

constexpr uint16_t kStopOpcode = 0x4E72;

bool onlyStop(uint16_t opcode) { return opcode == kStopOpcode; }

ObserverVerdict before(InstructionStep& step, void* context) {
    Watch& w = *static_cast<Watch*>(context);
    // The debugger goes first: if it stops here, the trace and call graph have no entry for an
    // instruction that has not run.
    if (w.debugger && w.debugger->before(step) == ObserverVerdict::Stop) {
        w.pauseRequested = true;
        return ObserverVerdict::Stop;
    }
    if (w.between)
        w.between->at(step.pc, w.base + step.startTime);
    if (w.trace)
        w.trace->before(step, w.base);
    if (w.callGraph)
        w.callGraph->before(step, w.base);
    return ObserverVerdict::Run;
}

ObserverVerdict after(InstructionStep& step, void* context) {
    Watch& w = *static_cast<Watch*>(context);
    // The opcode alone is not enough, since a STOP in user mode raises a privilege violation
    // instead of stopping.
    if (step.opcode == kStopOpcode && (cpu.interrupts[0] & kStoppedBit)) {
        w.stopped = true;
        w.stopEnd = w.base + step.endTime;
    }
    if (w.trace)
        w.trace->after(step, w.base);
    // A difference of two slice times needs no base.
    if (w.profiler)
        w.profiler->add(step.pc, step.endTime - step.startTime);
    if (w.callGraph)
        w.callGraph->after(step, w.base);
    // With a limit of 3, the third instruction is still traced and profiled, then ends the slice
    // without asking the debugger.
    if (w.instructionLimit && ++w.instructions >= w.instructionLimit) {
        w.limitReached = true;
        return ObserverVerdict::Stop;
    }
    if (w.debugger && w.debugger->after(step) == ObserverVerdict::Stop) {
        w.pauseRequested = true;
        return ObserverVerdict::Stop;
    }
    return ObserverVerdict::Run;
}

// A vector the program left 0 holds no handler: the run ends where the
// handler would begin, the exception's frame stacked.
ObserverVerdict exception(const ExceptionEntry& e, void* context) {
    Watch& w = *static_cast<Watch*>(context);
    // On the 68000 only bus and address errors stack 14 bytes; later ones overwrite earlier ones,
    // while crash keeps the first.
    if (e.frameBytes == 14)
        w.lastFault = e;
    const bool noHandler = e.handler == 0;
    if (!w.crash && (noHandler || !e.stacked))
        w.crash = e;
    return noHandler ? ObserverVerdict::Stop : ObserverVerdict::Run;
}

void access(const BusAccess& a, void* context) {
    Watch& w = *static_cast<Watch*>(context);
    if (w.trace && w.trace->bus())
        w.trace->access(a, w.base);
    if (w.debugger)
        w.debugger->access(a);
}

} // namespace

bool Watch::observesEveryInstruction() const {
    return trace || profiler || callGraph || between || instructionLimit ||
           (debugger && debugger->needsEveryInstruction());
}

bool Watch::observesAccesses() const { return (trace && trace->bus()) || (debugger && debugger->needsAccesses()); }

void Watch::install() {
    // STOP always; a debugger's breakpoints by their addresses.
    const bool every = observesEveryInstruction();
    // A null opcode filter lets every instruction through, which makes an address filter needless.
    const InstructionObserver o{&before, &after, this, every ? nullptr : &onlyStop,
                                every || !debugger ? nullptr : debugger->addressFilter()};
    cpuSetInstructionObserver(&o);
    cpuSetAccessObserver(observesAccesses() ? &access : nullptr, this);
    cpuSetExceptionObserver(&exception, this);
}

void Watch::remove() {
    cpuSetInstructionObserver(nullptr);
    cpuSetAccessObserver(nullptr, nullptr);
    cpuSetExceptionObserver(nullptr, nullptr);
}

} // namespace korvo::run
