// What the handlers of opcode lines 8 and 9 (OR, SUB, SUBA, SUBX, SBCD,
// DIVU, DIVS) share: operand addresses, the rule at a faulting access, and
// the two ways they charge their cycles.
#pragma once
#include "cpu/ea.h"

namespace korvo {

// The line resolvers that the shared family resolvers call.
OpHandler resolveAluLines8And9(uint16_t op); // OR SUB SUBA SUBX
OpHandler resolveDivide(uint16_t op);        // DIVU DIVS
OpHandler resolveSbcd(uint16_t op);

namespace line89 {

// SUBX, which shares its template with SBCD.
OpHandler resolveSubx(uint16_t op);

// ---- the fault rule ----
//
// A bus or address error in an operand access ends the instruction at that
// access: no result is written, no further access made, no register
// stepped after it; the flags stay as they stand (those set before a
// faulting write included); nothing more is charged, and neither
// lastInstructionCycles nor the pairing credit is written. A predecrement
// stands: it was written before the access (operandAddress).

// Whether the last access raised a bus or address error.
inline bool accessFailed() { return cpu.accessFaulted != 0; }

// The exit after a faulting access.
inline Cont endAtFault() {
    cpu.ioMarker = 0;
    return Cont::cpuDispatchTail;
}

// Operand accesses. A bus error that a callback asks for ends the access
// there as well: a long that crosses the end of its record reads or writes
// nothing of its low word after a fault in its high word, and a write stops
// at the record whose callback faulted, leaving the later records of its
// walk unwritten.
template <int Size>
KORVO_INLINE uint32_t readOperand(Slice& s, uint32_t address) {
    if constexpr (Size == 4)
        return cpuReadLongEndingAtFault(s, address);
    else
        return readMemory<Size>(s, address);
}

template <int Size>
KORVO_INLINE void writeOperand(Slice& s, uint32_t address, uint32_t value) {
    cpuWriteCaptureEndingAtFault<Size>(s, address, value);
}

// ---- operand addresses ----

// The address of a memory operand, its extension words fetched. -(An) puts
// the lowered address into An before the access, so the step stands
// whatever the access does; in user mode a faulting -(A7) thereby lowers
// the user stack pointer, which the exception entry puts aside.
template <Ea E, int Size>
inline uint32_t operandAddress(Slice& s, RegisterField reg) {
    const uint32_t address = eaAddress<E, Size>(s, reg);
    if constexpr (E == Ea::PreDec)
        addressRegister(reg) = address;
    return address;
}

// (An)+ steps once the operand's last access has gone through.
template <Ea E, int Size>
inline void stepAfterAccess(RegisterField reg, uint32_t address) {
    if constexpr (E == Ea::PostInc)
        addressRegister(reg) = address + addressStep<Size>(reg);
}

// A source operand of any form (An only reaches here from SUB.W/.L and
// SUBA). Returns false after a faulting read.
template <Ea E, int Size>
inline bool readSource(Slice& s, RegisterField reg, uint32_t& value) {
    if constexpr (E == Ea::Dn) {
        value = dataRegister(reg);
    } else if constexpr (E == Ea::An) {
        value = addressRegister(reg);
    } else if constexpr (E == Ea::Imm) {
        value = fetchImmediate<Size>(s);
    } else {
        const uint32_t address = operandAddress<E, Size>(s, reg);
        value = readOperand<Size>(s, address);
        if (accessFailed()) [[unlikely]]
            return false;
        stepAfterAccess<E, Size>(reg, address);
    }
    return true;
}

// ---- per-access charging (OR, SUB) ----
//
// 4 cycles for each program word, internal step (predecrement, index
// addition) and byte or word access, 8 for a long access; everything but
// the last access's own charge is made before the first access, that
// charge after the last. A callback therefore sees each access at the
// instruction's start plus all that comes before it.

// Extension words and internal steps of forming an address.
template <Ea E>
constexpr int addressCharge() {
    switch (E) {
    case Ea::PreDec: case Ea::Disp: case Ea::AbsW: case Ea::PcDisp: return 4;
    case Ea::Index: case Ea::PcIndex: case Ea::AbsL: return 8;
    default: return 0;
    }
}

// <ea>,Dn: before the read the opcode word, the address, and for a long the
// extra internal step; after it the read's own charge.
template <Ea E, int Size>
constexpr int chargeBeforeRead() { return 4 + addressCharge<E>() + (Size == 4 ? 4 : 0); }

// Dn,<ea>: the read's own charge too comes before it, so the read and the
// write meet their callbacks at the same time; the write's comes after.
template <Ea E, int Size>
constexpr int chargeBeforeReadModifyWrite() { return 4 + addressCharge<E>() + accessCycles(Size); }

// The whole charge of an <ea>,Dn form (a register source has no access).
template <Ea E, int Size>
constexpr int registerFormCharge() {
    if constexpr (E == Ea::Dn || E == Ea::An)
        return accessCycles(Size);
    else if constexpr (E == Ea::Imm)
        return 2 * accessCycles(Size);
    else
        return chargeBeforeRead<E, Size>() + accessCycles(Size);
}

// The 68000's count of an <ea>,Dn form, kept in lastInstructionCycles: the
// effective-address time plus 4, and a long from memory 2 more. It is 2 or
// 4 below the charge where a 2-cycle internal step costs a whole bus slot.
template <Ea E, int Size>
constexpr int registerFormCount() {
    if constexpr (E == Ea::Dn || E == Ea::An)
        return accessCycles(Size);
    else if constexpr (Size == 4 && E != Ea::Imm)
        return eaTime<E, Size>() + 6;
    else
        return eaTime<E, Size>() + (Size == 4 ? 8 : 4);
}

// The end of a per-access handler: the last access's charge.
inline Cont endPerAccess(Slice& s, int after) {
    s.cyclesLeft -= after;
    cpu.ioMarker = 0;
    return Cont::cpuDispatchTail;
}

} // namespace line89
} // namespace korvo
