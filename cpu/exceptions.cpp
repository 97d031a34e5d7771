// Exception processing: the short frame of traps and interrupts, the long
// frame of bus and address errors, the privilege violation, SR writes and
// the bus-error request.
#include <utility>
#include "cpu/core.h"
#include "cpu/observe.h"

namespace korvo {

// Counts group-0 entries, so a group 1/2 entry can tell that one of its own
// accesses faulted and give way to it.
static uint32_t group0Entries = 0;

// The bus or address error being taken, for the halt of a fault that comes
// while it is: its vector, its PC and whether its frame is being stacked.
static HaltReason takingGroup0 = {};

// The exception observer (cpu/observe.h).
static ExceptionObserver exceptionObserver = nullptr;
static void* exceptionObserverContext = nullptr;

void cpuSetExceptionObserver(ExceptionObserver observer, void* context) {
    exceptionObserver = observer;
    exceptionObserverContext = observer ? context : nullptr;
}

// Tells the observer of an entry; a stop it asks for ends the slice once the
// instruction is over, as a halt does, but without halting.
[[gnu::cold, gnu::noinline]] static void reportEntry(Slice& s, const ExceptionEntry& entry) {
    if (exceptionObserver(entry, exceptionObserverContext) == ObserverVerdict::Stop && (cpu.runFlags & kRunSlice)) {
        cpu.runFlags |= kRunEndAtHandler;
        endSliceNow(s);
    }
}

void enterSupervisor() {
    if (cpu.sr & 0x2000)
        return;
    std::swap(cpu.a[7], cpu.ASP);
    cpu.current = cpu.supervisor;
    selectFastRanges();
    cpu.sr |= 0x2000;
}

void cpuWriteSR(Slice& s, uint32_t value) {
    const uint32_t oldS = cpu.sr & 0x2000;
    const uint32_t newS = value & 0x2000;
    if (oldS != newS) {
        std::swap(cpu.a[7], cpu.ASP);
        cpu.current = newS ? cpu.supervisor : cpu.user;
        selectFastRanges();
    }
    cpu.sr = (cpu.sr & 0xFFFF0000u) | (value & 0xA700);
    unpackCCR(s, value & 0xFF);
}

// Marks the halt that a double fault or an unreachable handler makes, with
// its reason (the first of the instruction's, when several come); the slice
// ends after the current instruction and reports it.
static void haltAfterInstruction(Slice& s, const HaltReason& reason) {
    if (!cpu.haltPending)
        cpu.halt = reason;
    cpu.haltPending = 1;
    endSliceNow(s);
}

// A fault (or, in principle, any exception) while a bus or address error is
// being taken.
static void haltInGroup0(Slice& s, int vector) {
    HaltReason reason = takingGroup0;
    reason.cause = HaltCause::FaultInFault;
    reason.vector = static_cast<uint8_t>(vector);
    reason.address = cpu.accessAddress & 0xFFFFFF;
    haltAfterInstruction(s, reason);
}

bool cpuException(Slice& s, int vector) {
    dropCapture();
    if (cpu.runFlags & kRunGroup0) {
        haltInGroup0(s, vector);
        return false;
    }
    const uint32_t entries = group0Entries;
    const int32_t began = exceptionObserver ? sliceCycleTime(s) : 0;
    cpu.interrupts[0] &= ~kStoppedBit;
    const uint32_t pc = slicePC(s);
    const uint32_t newPC = cpuReadLong(s, static_cast<uint32_t>(vector) * 4);
    if (group0Entries != entries)
        return false;
    const uint32_t stackedSR = currentSR(s);
    enterSupervisor();
    cpu.sr &= 0xFFFF27FFu; // T cleared, S and mask kept
    cpu.tracePending = 0;
    const uint32_t sp = cpu.a[7];
    cpuWriteLong(s, sp - 4, pc);
    if (group0Entries != entries)
        return false;
    cpuWriteWord(s, sp - 6, stackedSR);
    if (group0Entries != entries)
        return false;
    cpu.a[7] = sp - 6;
    // The PC leaves an address that may lie in no fetch record: a bus error
    // waiting for its fetch is void, and the handler's own lookup decides.
    cpu.busErrorRequest = 0;
    cpuJump(s, newPC);
    if (exceptionObserver) [[unlikely]]
        reportEntry(s, {static_cast<uint8_t>(vector), FaultAccess::None, 6, true, static_cast<uint16_t>(s.opcode), 0,
                        newPC, sp - 6, pc, static_cast<uint16_t>(stackedSR), began});
    return true;
}

void cpuGroup0Exception(Slice& s, int vector, FaultAccess access) {
    dropCapture();
    if (cpu.runFlags & kRunGroup0) {
        // A fault while the frame of another is built: no frame, the
        // processor halts once the instruction has run on.
        haltInGroup0(s, vector);
        s.cyclesLeft -= 56;
        return;
    }
    ++group0Entries;
    cpu.ir = s.opcode;
    // A second error of the same instruction stacks right below the first
    // frame; the guarded range then grows to hold both.
    const bool guarded = cpu.framesGuarded && cpu.accessFaulted;
    const uint32_t guardedTop = cpu.frameTop;
    const uint32_t guardedLow = cpu.frameLow;
    cpu.faultAddress = cpu.accessAddress;
    const int32_t began = exceptionObserver ? sliceCycleTime(s) : 0;
    const uint8_t haltBefore = cpu.haltPending;
    cpu.interrupts[0] &= ~kStoppedBit;
    cpu.runFlags |= kRunGroup0;
    const uint32_t pc = slicePC(s);
    takingGroup0.takenVector = static_cast<uint8_t>(vector);
    takingGroup0.whileStacking = false;
    takingGroup0.pc = pc;

    const DataRegion* ownList = cpu.current.readWord;
    const FastRange ownRange = cpu.fast.readWord;
    cpu.current.readWord = cpu.supervisor.readWord;
    cpu.fast.readWord = fastRangeOf(cpu.supervisor.readWord, false);
    const uint32_t newPC = cpuReadLong(s, static_cast<uint32_t>(vector) * 4);
    cpu.current.readWord = ownList;
    cpu.fast.readWord = ownRange;

    const uint32_t stackedSR = currentSR(s);
    const bool fromUser = !(cpu.sr & 0x2000);
    enterSupervisor();
    cpu.sr &= 0xFFFF27FFu;
    cpu.tracePending = 0;
    const uint32_t sp = cpu.a[7];
    takingGroup0.whileStacking = true;
    cpuWriteLong(s, sp - 4, pc);
    cpuWriteWord(s, sp - 6, stackedSR);
    cpuWriteWord(s, sp - 8, cpu.ir);
    cpuWriteLong(s, sp - 12, cpu.faultAddress & 0xFFFFFF);
    cpuWriteWord(s, sp - 14, (cpu.ir & 0xFFE0) | 5);
    cpu.a[7] = sp - 14;
    cpu.runFlags &= ~kRunGroup0;
    cpu.accessFaulted = 1;
    parkForLoop(s);
    if (fromUser)
        cpu.faultLeftUser = 1;
    guardFrames(sp - 14, guarded && ((sp & 0xFFFFFF) == guardedLow) ? guardedTop : sp);
    if (exceptionObserver) [[unlikely]]
        reportEntry(s, {static_cast<uint8_t>(vector), access, 14, !(cpu.haltPending && !haltBefore),
                        static_cast<uint16_t>(cpu.ir),
                        access == FaultAccess::Fetch ? pc & 0xFFFFFF : cpu.faultAddress & 0xFFFFFF, newPC, sp - 14,
                        pc, static_cast<uint16_t>(stackedSR), began});

    // A bus error waiting for the fetch of the old PC is void: that PC is
    // stacked, not fetched. A handler that cannot be fetched would only raise
    // bus error after bus error without ever running: halt instead, so the
    // run loop can report it.
    cpu.busErrorRequest = 0;
    if (newPC >= cpu.fetchLow && newPC <= cpu.fetchHigh)
        s.hostPC = reinterpret_cast<const uint8_t*>(newPC + cpu.fetchBase);
    else if (!cpuRebasePC(s, newPC)) {
        cpu.busErrorRequest = 0;
        haltAfterInstruction(s, {HaltCause::UnfetchableHandler, static_cast<uint8_t>(vector), 0, false, newPC, pc});
    }
    s.cyclesLeft -= 56;
}

void cpuCheckBusError(Slice& s, FaultAccess access) {
    if (!cpu.busErrorRequest)
        return;
    cpu.busErrorRequest = 0;
    cpuGroup0Exception(s, 2, access);
}

// Raised right after the callback that asks for it (or the reset hook),
// or at the next slice's first dispatch.
void cpuRequestBusError() { cpu.busErrorRequest = 1; }

Cont cpuPrivilegeViolation(Slice& s) {
    s.hostPC -= 2;
    cpuException(s, 8);
    chargeRounded(s, 34);
    recordCount(34);
    return Cont::cpuDispatchTail;
}

} // namespace korvo
