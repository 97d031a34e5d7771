// Processor control: TRAP, TRAPV, MOVE USP, RESET, NOP, STOP and RTE, and
// the routing of the whole control family.
#include "cpu/core.h"
#include "cpu/ops/control.h"
#include "cpu/ops/families.h"
#include "cpu/register_fields.h"

namespace korvo {

namespace {

inline bool supervisorMode() { return cpu.sr & 0x2000; }

// The address of the next instruction is stacked.
Cont trap(Slice& s) {
    cpuException(s, 32 + (s.opcode & 15));
    return endRounded(s, 34);
}

Cont trapv(Slice& s) {
    if (!(s.flags & kFlagV))
        return endRounded(s, 4);
    cpuException(s, 7);
    return endRounded(s, 38);
}

Cont moveToUsp(Slice& s) {
    if (!supervisorMode())
        return cpuPrivilegeViolation(s);
    cpu.ASP = addressRegister(lowRegister(s));
    return endRounded(s, 4);
}

Cont moveFromUsp(Slice& s) {
    if (!supervisorMode())
        return cpuPrivilegeViolation(s);
    addressRegister(lowRegister(s)) = cpu.ASP;
    return endRounded(s, 4);
}

Cont nop(Slice& s) { return endRounded(s, 4); }

// Without a hook the slice stops on the RESET itself and cpuExecute hands
// its address to the caller. A hook is called the way a region callback is:
// it sees the RESET's start as cycle time and the address behind it as PC,
// and may charge cycles, release the slice, request interrupts or a bus error.
Cont resetInstruction(Slice& s) {
    if (!supervisorMode())
        return cpuPrivilegeViolation(s);
    if (!cpu.resetHandler)
        return Cont::cpuExitUnhandled;
    cpu.savedCycles = s.cyclesLeft;
    cpu.savedFetchBase = cpu.fetchBase;
    cpu.savedHostPC = s.hostPC;
    keepCaptureWords(); // the hook may write memory itself
    cpu.resetHandler();
    s.cyclesLeft = cpu.savedCycles;
    cpu.fetchBase = cpu.savedFetchBase;
    s.hostPC = cpu.savedHostPC;
    // On the slice as taken back: a capture going live parks its budget.
    noteCaptureChange(s);
    cpuCheckBusError(s, FaultAccess::None);
    return endRounded(s, 132);
}

// The rest of the slice passes while stopped, so it counts as elapsed; the
// slice end then takes a pending trace or an interrupt that the new mask
// admits, and either ends the stop.
Cont stop(Slice& s) {
    if (!supervisorMode())
        return cpuPrivilegeViolation(s);
    cpuWriteSR(s, fetchMemoryWord(s));
    cpu.interrupts[0] |= kStoppedBit;
    // Stopped at an odd PC is the halted state (see cpuIsHalted).
    if (slicePC(s) & 1) [[unlikely]]
        cpu.halt = {HaltCause::StopAtOddAddress, 0, 0, false, 0, slicePC(s) - 4};
    // What remains is looked at, not only charged: budget parked for the
    // loop's dispatch is part of it.
    if (cpu.parkedForLoop)
        unparkForLoop(s);
    s.cyclesLeft -= 4;
    if (s.cyclesLeft >= 0)
        s.cyclesLeft = -1;
    recordCount(4);
    return Cont::cpuDispatchTail;
}

// RTE ends the slice after itself, so a restored mask is checked at the
// slice end and a restored T traces from the next slice on. Only the cycles
// used reach the odometer: the unspent and the parked budget are given back.
Cont rte(Slice& s) {
    if (!supervisorMode())
        return cpuPrivilegeViolation(s);
    const uint32_t sp = cpu.a[7];
    const uint32_t sr = cpuReadWord(s, sp);
    if (!cpu.accessFaulted) {
        cpuWriteSR(s, sr);
        // The supervisor stack pointer is ASP once the SR chose user mode.
        (supervisorMode() ? cpu.a[7] : cpu.ASP) = sp + 6;
        // Through the read list of the mode just restored.
        const uint32_t pc = cpuReadLong(s, sp + 2);
        if (!cpu.accessFaulted)
            cpuJump(s, pc);
    }
    s.cyclesLeft -= 20;
    recordCount(20);
    endSliceNow(s);
    return Cont::cpuSliceEnd;
}

} // namespace

OpHandler resolveControlSystem(uint16_t op) {
    if (op >= 0x4E40 && op <= 0x4E4F) return &trap;
    if (op >= 0x4E60 && op <= 0x4E67) return &moveToUsp;
    if (op >= 0x4E68 && op <= 0x4E6F) return &moveFromUsp;
    switch (op) {
    case 0x4E70: return &resetInstruction;
    case 0x4E71: return threaded<&nop>();
    case 0x4E72: return &stop;
    case 0x4E73: return &rte;
    case 0x4E76: return &trapv;
    default: return nullptr;
    }
}

OpHandler resolveControl(uint16_t op) {
    if (OpHandler h = resolveControlSystem(op))
        return h;
    if (OpHandler h = resolveControlFlow(op))
        return h;
    return resolveIllegal(op);
}

} // namespace korvo
