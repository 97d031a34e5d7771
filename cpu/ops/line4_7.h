// What the handlers of opcode lines 4 to 7 share: the sixteen condition
// tests, the one rule for an access that faults, and the picking of a
// template instance by form and size when the opcode table is built.
#pragma once
#include <utility>
#include "cpu/ea.h"

namespace korvo {

// ---- conditions ----

// The condition of bits 11-8, tested on the working flags. Each handler has
// its own condition built in, so nothing decodes the field at run time.
template <unsigned Cond>
inline bool conditionHolds(const Slice& s) {
    const bool c = s.flags & kFlagC;
    const bool z = s.flags & kFlagZ;
    const bool n = s.flags & kFlagN;
    const bool v = s.flags & kFlagV;
    if constexpr (Cond == 0x0) return true;            // T
    else if constexpr (Cond == 0x1) return false;      // F
    else if constexpr (Cond == 0x2) return !c && !z;   // HI
    else if constexpr (Cond == 0x3) return c || z;     // LS
    else if constexpr (Cond == 0x4) return !c;         // CC
    else if constexpr (Cond == 0x5) return c;          // CS
    else if constexpr (Cond == 0x6) return !z;         // NE
    else if constexpr (Cond == 0x7) return z;          // EQ
    else if constexpr (Cond == 0x8) return !v;         // VC
    else if constexpr (Cond == 0x9) return v;          // VS
    else if constexpr (Cond == 0xA) return !n;         // PL
    else if constexpr (Cond == 0xB) return n;          // MI
    else if constexpr (Cond == 0xC) return n == v;     // GE
    else if constexpr (Cond == 0xD) return n != v;     // LT
    else if constexpr (Cond == 0xE) return !z && n == v; // GT
    else return z || n != v;                           // LE
}

// ---- the fault rule ----
//
// Once an access of the running instruction has raised a bus or address
// error, the handler does no further data work: no later access, no change
// to a register, the flags, X, SR or memory, no step of (An)+ or -(An), so
// that A7 keeps the frame the exception built and every other address
// register its value from before the instruction. What was done before the
// faulting access stands, and the epilogue still charges in full. Every
// handler of these lines goes through the helpers below (or asks
// dataWorkStopped() itself where it has data work of its own after an
// access), so this is the one place that states the rule.

inline bool dataWorkStopped() { return cpu.accessFaulted; }

// The register step of (An)+ and -(An), after the operand's last access.
template <Ea E, int Size>
inline void settleAddress(RegisterField reg, uint32_t address) {
    if constexpr (E == Ea::PostInc || E == Ea::PreDec) {
        if (dataWorkStopped()) [[unlikely]]
            return;
        addressRegister(reg) = E == Ea::PostInc ? address + addressStep<Size>(reg) : address;
    }
}

// A source operand of any form; the caller asks dataWorkStopped() before it
// uses the value of a memory form.
template <Ea E, int Size>
inline uint32_t readOperand(Slice& s, RegisterField reg) {
    if constexpr (E == Ea::Dn)
        return dataRegister(reg) & SizeTraits<Size>::mask;
    else if constexpr (E == Ea::An)
        return addressRegister(reg) & SizeTraits<Size>::mask;
    else if constexpr (E == Ea::Imm)
        return fetchImmediate<Size>(s);
    else {
        const uint32_t address = eaAddress<E, Size>(s, reg);
        const uint32_t value = readMemory<Size>(s, address);
        settleAddress<E, Size>(reg, address);
        return value;
    }
}

// A destination written without being read.
template <Ea E, int Size>
inline void writeOperand(Slice& s, RegisterField reg, uint32_t value) {
    if constexpr (E == Ea::Dn) {
        setDataRegister<Size>(reg, value);
    } else {
        const uint32_t address = eaAddress<E, Size>(s, reg);
        writeMemory<Size>(s, address, value);
        settleAddress<E, Size>(reg, address);
    }
}

// Read, operate, write back to the same address. op(s, value) returns the
// result and sets the flags; it does not run when the read faulted.
template <Ea E, int Size, typename Op>
inline void modifyOperand(Slice& s, RegisterField reg, Op op) {
    if constexpr (E == Ea::Dn) {
        setDataRegister<Size>(reg, op(s, dataRegister(reg) & SizeTraits<Size>::mask));
    } else {
        const uint32_t address = eaAddress<E, Size>(s, reg);
        const uint32_t value = readMemory<Size>(s, address);
        if (dataWorkStopped()) [[unlikely]]
            return;
        writeMemory<Size>(s, address, op(s, value));
        settleAddress<E, Size>(reg, address);
    }
}

// A long pushed on the active stack; A7 is lowered only when the write held.
inline void pushLong(Slice& s, uint32_t value) {
    const uint32_t sp = cpu.a[7] - 4;
    cpuWriteLongCapture(s, sp, value);
    if (!dataWorkStopped()) [[likely]]
        cpu.a[7] = sp;
}

// ---- building the handler tables ----

// The forms a family serves; pick() gives make's instance for one form.
template <Ea... Forms>
struct FormList {
    template <typename Make>
    static OpHandler pick(Ea e, Make make) {
        OpHandler h = nullptr;
        ((e == Forms ? (void)(h = make.template operator()<Forms>()) : void()), ...);
        return h;
    }
};

// Dn and the memory alterable forms.
using DataAlterableForms =
    FormList<Ea::Dn, Ea::Ind, Ea::PostInc, Ea::PreDec, Ea::Disp, Ea::Index, Ea::AbsW, Ea::AbsL>;
// Every form that may be read as data.
using DataForms = FormList<Ea::Dn, Ea::Ind, Ea::PostInc, Ea::PreDec, Ea::Disp, Ea::Index, Ea::AbsW,
                           Ea::AbsL, Ea::PcDisp, Ea::PcIndex, Ea::Imm>;
// The forms whose address alone is used (LEA, PEA).
using ControlForms = FormList<Ea::Ind, Ea::Disp, Ea::Index, Ea::AbsW, Ea::AbsL, Ea::PcDisp, Ea::PcIndex>;

// make's instance for the size field 0, 1 or 2 (byte, word, long).
template <typename Make>
OpHandler pickSize(unsigned sizeField, Make make) {
    switch (sizeField) {
    case 0: return make.template operator()<1>();
    case 1: return make.template operator()<2>();
    case 2: return make.template operator()<4>();
    default: return nullptr;
    }
}

// make's instance for a field value 0 to N - 1 (a condition, a quick value,
// a register that the family fixes per handler).
template <typename Make, unsigned... V>
OpHandler pickValueIn(unsigned value, Make make, std::integer_sequence<unsigned, V...>) {
    OpHandler h = nullptr;
    ((value == V ? (void)(h = make.template operator()<V>()) : void()), ...);
    return h;
}
template <unsigned N, typename Make>
OpHandler pickValue(unsigned value, Make make) {
    return pickValueIn(value, make, std::make_integer_sequence<unsigned, N>{});
}
template <typename Make>
OpHandler pickCondition(unsigned cond, Make make) {
    return pickValue<16>(cond, make);
}

} // namespace korvo
