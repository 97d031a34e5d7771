// What instruction handlers and the frame share inside the core: condition
// codes, SR writes, cycle charging and the exception entries.
#pragma once
#include "cpu/context.h"
#include "cpu/host_flags.h"
#include "cpu/memory.h"
#include "cpu/observe.h"
#include "cpu/register_fields.h"
#include <cstring>
#include <type_traits>

namespace korvo {

constexpr uint32_t kIoMarkerSet = 1;

// ---- condition codes ----

// The X flag (bit 0 of cpu.extend).
inline uint32_t extendBit() { return cpu.extend & 1; }

inline uint32_t packCCR(const Slice& s) {
    return (extendBit() << 4) | ((s.flags >> 4) & 0x08) | ((s.flags >> 4) & 0x04) | ((s.flags >> 7) & 0x02) |
           (s.flags & kFlagC);
}

inline void unpackCCR(Slice& s, uint32_t ccr) {
    cpu.extend = (ccr >> 4) & 1;
    s.flags = ((ccr & 0x08) << 4) | ((ccr & 0x04) << 4) | ((ccr & 0x02) << 7) | (ccr & 1);
}

// The SR as the 68000 would read it now: system byte and live flags.
inline uint32_t currentSR(const Slice& s) { return (cpu.sr & 0xFF00) | packCCR(s); }

// Flags of a value moved or of a logic result at the operand size.
template <typename T>
inline void setLogicFlags(Slice& s, T value) {
    s.flags = flagsNZ(value);
}

// Loads SR: the system byte keeps T, S and the mask; a change of S exchanges
// the stack pointers and the region lists.
void cpuWriteSR(Slice& s, uint32_t value);

// Switches to supervisor mode when in user mode.
void enterSupervisor();

// ---- cycle charging ----

// Rounded charging: the instruction ends on the 4-cycle grid of the
// remaining count.
inline void chargeRounded(Slice& s, int n) {
    // The remaining count less the charge, x, rounded down to a multiple of 4
    // and less one: (x & ~3) - 1 is (x - 4) | 3, and the OR leaves the sign
    // to decide the dispatch.
    s.cyclesLeft = (s.cyclesLeft - (n + 3)) | 3;
}

// The end of a handler: lastInstructionCycles = n and ioMarker = 0 as one
// host store, the three lying side by side (CpuContext); the pairing credit
// stays.
inline void recordCount(int32_t n) {
    static_assert(offsetof(CpuContext, ioMarker) == offsetof(CpuContext, lastInstructionCycles) + 2);
    const uint32_t both = static_cast<uint16_t>(n);
    std::memcpy(&cpu.lastInstructionCycles, &both, sizeof both);
}

// The same and the pairing credit, as one host store.
inline void recordCountAndCredit(int32_t n, int32_t credit) {
    static_assert(offsetof(CpuContext, pairingCredit) == offsetof(CpuContext, lastInstructionCycles) + 4);
    const uint64_t all = static_cast<uint16_t>(n) | uint64_t{static_cast<uint32_t>(credit)} << 32;
    std::memcpy(&cpu.lastInstructionCycles, &all, sizeof all);
}

inline void recordCountClearingCredit(int32_t n) { recordCountAndCredit(n, 0); }

// The count of a handler whose count decides the credit: a multiple of 4
// clears it, 2 over one keeps it.
inline void recordRoundedCount(int n) {
    if ((n & 3) == 0)
        recordCountClearingCredit(n);
    else
        recordCount(n);
}

// The common end of a rounded handler: n charged and recorded, the pairing
// credit cleared when n is a multiple of 4 and kept when n is 2 over one.
inline Cont endRounded(Slice& s, int n) {
    chargeRounded(s, n);
    recordRoundedCount(n);
    return Cont::cpuDispatchTail;
}

// Makes the slice end after the current instruction without counting its
// unspent or parked budget as elapsed.
inline void endSliceNow(Slice& s) {
    cpu.sliceLength -= (s.cyclesLeft + 1) + cpu.deferredCycles;
    cpu.deferredCycles = 0;
    forgetLoopParking();
    s.cyclesLeft = -1;
}

// ---- exceptions ----

// Turns a pending halt into the halted state (stopped with an odd PC), which
// only a reset ends. Called once the PC has been stored in the context.
inline bool enterPendingHalt() {
    if (!cpu.haltPending)
        return false;
    cpu.haltPending = 0;
    cpu.pc |= 1;
    cpu.interrupts[0] |= kStoppedBit;
    return true;
}

// Group 1/2 entry: short frame, new PC loaded (fetch region looked up when
// it leaves the cached bounds). The caller charges the cycles. Returns false
// when a bus or address error during the entry took over.
bool cpuException(Slice& s, int vector);

// Group 0 entry (vector 2 or 3): long frame, new PC, 56 cycles charged.
// `access` says what failed, for the exception observer.
void cpuGroup0Exception(Slice& s, int vector, FaultAccess access);

// Raises a requested bus error, if any, as a failure of `access`.
void cpuCheckBusError(Slice& s, FaultAccess access);

// The slice is to end now, with nothing more run or taken: a halt, or an
// exception observer's stop at a handler.
inline bool sliceEndsNow() { return cpu.haltPending || (cpu.runFlags & kRunEndAtHandler); }

// A privileged instruction met in user mode.
Cont cpuPrivilegeViolation(Slice& s);

// The value a read hands back after it raised a bus or address error.
inline uint32_t faultReadValue() { return (cpu.ir & 0xFFE0) | 5; }

// The step of An by (An)+ or -(An), for the families that run on after an
// access error. Once an access of this instruction has faulted, the active
// A7 stays at the frame the exception built: a step whose address was formed
// from the user stack pointer before that fault switched to supervisor mode
// goes to the user stack pointer (now ASP); every other step of A7 is
// dropped. formedAfterFault: the operand's address was formed after an
// earlier access of this instruction had faulted (read cpu.accessFaulted
// when forming it).
KORVO_INLINE void stepAddressRegister(RegisterField reg, uint32_t value, bool formedAfterFault) {
    if (reg.isSeven() && cpu.accessFaulted) [[unlikely]] {
        if (cpu.faultLeftUser && !formedAfterFault)
            cpu.ASP = value;
        return;
    }
    addressRegister(reg) = value;
}

} // namespace korvo
