// What the handlers of lines B, C and D share: the source operand of the
// <ea>,Rn forms, the per-access charges of CMP, EOR, AND and ADD, and the
// line resolvers that the shared family resolvers call.
#pragma once
#include "cpu/ea.h"

namespace korvo {

OpHandler resolveAluLinesBD(uint16_t op);  // CMP CMPA CMPM EOR AND ADD ADDA ADDX
OpHandler resolveExtendedAdd(uint16_t op); // ADDX, ABCD
OpHandler resolveMultiply(uint16_t op);    // MULU, MULS

namespace linesbd {

// Per-access charging: 4 for each instruction word, for each word moved and
// for each internal 2-cycle step. Into a data register a long operation
// takes one step of its own; the source read's transfer is charged after it.
template <Ea E, int Size>
constexpr int chargeBeforeSourceRead() {
    const int total = 4 + 4 * eaExtensionWords(E, Size) + 4 * eaHasInternalStep(E) + (Size == 4 ? 4 : 0);
    return eaIsMemory(E) ? total : 0;
}

template <Ea E, int Size>
constexpr int chargeAfterSourceRead() {
    if constexpr (eaIsMemory(E))
        return accessCycles(Size);
    else
        return 4 + 4 * eaExtensionWords(E, Size) + (Size == 4 ? 4 : 0);
}

// A read-modify-write charges its read's transfer before the read, so the
// read and the write see the same cycle time, and the write's after it.
template <Ea E, int Size>
constexpr int chargeBeforeReadModifyWrite() {
    return 4 + 4 * eaExtensionWords(E, Size) + 4 * eaHasInternalStep(E) + accessCycles(Size);
}

// The source operand of an <ea>,Rn form at its size: register, immediate
// (first word through the extension test) or memory, with the (An)+ and
// -(An) step made right after the read.
template <Ea E, int Size>
inline uint32_t sourceOperand(Slice& s, RegisterField reg) {
    if constexpr (E == Ea::Dn) {
        return dataRegister(reg) & SizeTraits<Size>::mask;
    } else if constexpr (E == Ea::An) {
        return addressRegister(reg) & SizeTraits<Size>::mask;
    } else if constexpr (E == Ea::Imm) {
        return fetchImmediate<Size>(s);
    } else {
        const uint32_t address = eaAddress<E, Size>(s, reg);
        const uint32_t value = readMemory<Size>(s, address);
        finishAddress<E, Size>(reg, address);
        return value;
    }
}

// An address register as the instruction found it: after a fault that left
// user mode, the instruction's A7 is the user stack pointer, now in ASP. A
// result for it goes back through stepAddressRegister.
inline uint32_t addressRegisterOperand(RegisterField reg) {
    if (reg.isSeven() && cpu.accessFaulted && cpu.faultLeftUser) [[unlikely]]
        return cpu.ASP;
    return addressRegister(reg);
}

} // namespace linesbd
} // namespace korvo
