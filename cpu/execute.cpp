// The slice loop: runs instructions against a cycle budget, takes trace and
// interrupts at the slice boundaries and after SR writes, and keeps the
// odometer exact.
#include "cpu/core.h"
#include "cpu/cpu.h"
#include "cpu/interrupts.h"
#include "cpu/opcode_table.h"
#include "cpu/threaded.h"

namespace korvo {

CpuContext cpu = [] {
    CpuContext c{};
    c.savedCycles = -1;
    return c;
}();

// Latches T: while it is set the budget is parked so that exactly one
// instruction runs before the slice end takes the trace exception.
static inline void traceLatch(Slice& s) {
    cpu.tracePending = (cpu.sr >> 15) & 1;
    if (cpu.tracePending) {
        cpu.deferredCycles += s.cyclesLeft + 1;
        s.cyclesLeft = -1;
    }
}

// Parked cycles never count as elapsed: they go back to the remaining count
// before the odometer takes what the slice used, on every way out.
static inline int exitSlice(Slice& s, int result) {
    s.cyclesLeft += cpu.deferredCycles;
    cpu.deferredCycles = 0;
    forgetLoopParking();
    // An interrupt or trace taken at the slice end may have stacked through
    // callbacks: the next slice's first callback is the first of its
    // instruction.
    cpu.ioMarker = 0;
    cpu.pc = slicePC(s);
    // The last instruction is over: a guard on the frames of its access
    // errors ends with it.
    cpu.accessFaulted = 0;
    cpu.ir = s.opcode;
    cpu.sr = (cpu.sr & ~0xFFu) | packCCR(s);
    countCycles(sliceCyclesUsed(s.cyclesLeft));
    // The host may change memory before the next slice.
    keepCaptureWords();
    cpu.runFlags = 0;
    cpu.sliceLength = 0;
    cpu.savedCycles = -1;
    // Stopped at an odd PC is the halted state: a STOP run from an odd
    // address (no fetch checks the PC's alignment) halts, and says so.
    return enterPendingHalt() || cpuIsHalted() ? -1 : result;
}

int cpuExecute(int cycles) {
    if (cpu.interrupts[0] & kStoppedBit) {
        if (cpu.pc & 1)
            return -1;
        // The whole budget passes stopped; a budget of none or less passes
        // no time rather than taking some back.
        countCycles(cycles > 0 ? cycles : 0);
        return kSliceDone;
    }
    Slice s;
    cpu.sliceLength = cycles;
    s.cyclesLeft = cycles - 1;
    s.opcode = cpu.ir; // what a bus error at the first fetch stacks
    unpackCCR(s, cpu.sr & 0xFF);
    cpu.runFlags = kRunSlice;
    cpu.haltPending = 0;
    refreshFastRanges(); // the host may have set other lists
    cpu.deferredCycles = 0;
    forgetLoopParking();
    cpuRebasePC(s, cpu.pc);
    // The loop dispatches the first instruction itself: a failed lookup
    // parks nothing here.
    if (cpu.parkedForLoop)
        unparkForLoop(s);
    checkCaptureAtSliceStart();
    checkInterrupts(s);
    if (cpu.runFlags & kRunEndAtHandler) [[unlikely]]
        return exitSlice(s, kSliceDone);
    traceLatch(s);
    cpu.ioMarker = 0;

    for (;;) {
        Cont c;
        do {
            uint32_t op;
            // The capture is never taken in the dead page, but a store made
            // there moves prefetchPtr (it takes no words): the bus error
            // of the failed lookup comes first.
            if (cpu.prefetchPtr == s.hostPC && !inDeadPage(s.hostPC)) {
                op = cpu.captureLive ? cpu.prefetchWords[0] : hostWord(s.hostPC);
            } else {
                if (cpu.busErrorRequest) [[unlikely]] {
                    // A failed lookup left the PC in the dead page; else a
                    // request made between slices waited for this fetch.
                    cpuCheckBusError(s, inDeadPage(s.hostPC) ? FaultAccess::Fetch : FaultAccess::None);
                    // A handler that cannot be fetched halts with nothing
                    // more run; a stop at the handler runs nothing of it.
                    if (sliceEndsNow())
                        return exitSlice(s, kSliceDone);
                    cpu.ioMarker = 0;
                }
                op = hostWord(s.hostPC);
            }
            // Cleared after a bus error taken at the fetch, whose exception
            // sets them: the handler's first instruction runs in full.
            // ioMarker needs no store here: every handler ends with it 0.
            cpu.accessFaulted = 0;
            cpu.faultLeftUser = 0;
            // A request the capture let by, or a live capture: the loop
            // dispatches the next instruction too.
            if (cpu.busErrorRequest | cpu.captureLive) [[unlikely]]
                parkForLoop(s);
            s.hostPC += 2;
            // cpu.ir is brought up to date from s.opcode where it is read.
            s.opcode = op;
            // The entries run on from handler to handler and leave the
            // slice in threadedExit when they return.
            c = threadedTable[op](s.hostPC, s.cyclesLeft, op, s.flags);
            s = threadedExit;
            if (cpu.parkedForLoop) [[unlikely]]
                unparkForLoop(s);
            if (c != Cont::cpuDispatchTail) [[unlikely]]
                break;
        } while (s.cyclesLeft >= 0);

        if (c == Cont::cpuSrWriteTail && s.cyclesLeft >= 0) {
            // A new mask or T acts before the next instruction.
            checkInterrupts(s);
            if (cpu.runFlags & kRunEndAtHandler) [[unlikely]]
                return exitSlice(s, kSliceDone);
            traceLatch(s);
            cpu.ioMarker = 0;
            continue;
        }
        if (c == Cont::cpuExitUnhandled) {
            s.hostPC -= 2;
            return exitSlice(s, static_cast<int>(slicePC(s) & 0xFFFFFF));
        }

        // The slice end.
        if (sliceEndsNow())
            return exitSlice(s, kSliceDone);
        if (cpu.tracePending) {
            cpuException(s, 9);
            s.cyclesLeft -= 36;
            if (cpu.runFlags & kRunEndAtHandler)
                return exitSlice(s, kSliceDone);
        }
        checkInterrupts(s);
        s.cyclesLeft += cpu.deferredCycles;
        cpu.deferredCycles = 0;
        if (s.cyclesLeft < 0 || cpu.haltPending)
            return exitSlice(s, kSliceDone);
        cpu.ioMarker = 0;
        // The slice goes on with parked budget after an SR write that ran
        // the budget out: a T it set traces the next instruction, as the
        // SR-write tail would have made it.
        if (c == Cont::cpuSrWriteTail)
            traceLatch(s);
    }
}

int cpuReleaseTimeslice() {
    cpu.savedCycles -= cpu.sliceLength;
    cpu.sliceLength = 0;
    return 0;
}

} // namespace korvo
