// Effective addresses, operand sizes and register steps shared by the
// handler families. Handlers are templates over the addressing form and the
// size, so none of them decodes a mode at run time.
#pragma once
#include <type_traits>
#include "cpu/core.h"
#include "cpu/register_fields.h"

namespace korvo {

// The forms of a 6-bit effective-address field.
enum class Ea : uint8_t { Dn, An, Ind, PostInc, PreDec, Disp, Index, AbsW, AbsL, PcDisp, PcIndex, Imm, None };

constexpr Ea eaForm(unsigned field) {
    const unsigned mode = (field >> 3) & 7, reg = field & 7;
    if (mode < 7)
        return static_cast<Ea>(mode);
    return reg <= 4 ? static_cast<Ea>(7 + reg) : Ea::None;
}

constexpr bool eaIsMemory(Ea e) { return e != Ea::Dn && e != Ea::An && e != Ea::Imm && e != Ea::None; }
// Forms whose register field lives in the opcode's bits 2-0.
constexpr bool eaHasRegister(Ea e) { return e <= Ea::Index; }
// Forms with extension words.
constexpr bool eaHasExtension(Ea e) { return e >= Ea::Disp && e != Ea::None; }
// Words of the instruction stream a form adds after the opcode.
constexpr int eaExtensionWords(Ea e, int size) {
    switch (e) {
    case Ea::Disp: case Ea::Index: case Ea::AbsW: case Ea::PcDisp: case Ea::PcIndex: return 1;
    case Ea::AbsL: return 2;
    case Ea::Imm: return size == 4 ? 2 : 1;
    default: return 0;
    }
}
constexpr bool eaIsIndexed(Ea e) { return e == Ea::Index || e == Ea::PcIndex; }
// The address calculations that take an internal 2-cycle step.
constexpr bool eaHasInternalStep(Ea e) { return e == Ea::PreDec || eaIsIndexed(e); }
// The bus cycles of one operand access: one word, or two for a long.
constexpr int accessCycles(int size) { return size == 4 ? 8 : 4; }

// Operand sizes in bytes: 1, 2, 4.
template <int Size> struct SizeTraits;
template <> struct SizeTraits<1> { using T = uint8_t; static constexpr uint32_t mask = 0xFF; };
template <> struct SizeTraits<2> { using T = uint16_t; static constexpr uint32_t mask = 0xFFFF; };
template <> struct SizeTraits<4> { using T = uint32_t; static constexpr uint32_t mask = 0xFFFFFFFF; };

template <int Size> using SizeT = typename SizeTraits<Size>::T;

// The MC68000's effective-address times, which include the operand access.
template <Ea E, int Size>
constexpr int eaTime() {
    constexpr bool L = Size == 4;
    switch (E) {
    case Ea::Ind: case Ea::PostInc: return L ? 8 : 4;
    case Ea::PreDec: return L ? 10 : 6;
    case Ea::Disp: case Ea::AbsW: case Ea::PcDisp: return L ? 12 : 8;
    case Ea::Index: case Ea::PcIndex: return L ? 14 : 10;
    case Ea::AbsL: return L ? 16 : 12;
    case Ea::Imm: return L ? 8 : 4;
    default: return 0;
    }
}

// Step of (An)+ and -(An): a byte on A7 keeps the stack word-aligned.
template <int Size>
inline uint32_t addressStep(RegisterField reg) {
    if constexpr (Size == 1)
        return reg.isSeven() ? 2 : 1;
    else
        return Size;
}

inline uint32_t signExtendWord(uint32_t w) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w))); }
inline uint32_t signExtendByte(uint32_t b) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b))); }

// An immediate operand: a byte is the low byte of its word; a long's low word
// comes from memory.
template <int Size>
KORVO_INLINE uint32_t fetchImmediate(Slice& s) {
    if constexpr (Size == 1)
        return fetchExtension(s) & 0xFF;
    else if constexpr (Size == 2)
        return fetchExtension(s);
    else
        return fetchLongExtension(s);
}

// The address of a memory form; fetches its extension words. -(An) gives the
// lowered address, stored back later by finishAddress.
template <Ea E, int Size>
KORVO_INLINE uint32_t eaAddress(Slice& s, RegisterField reg) {
    if constexpr (E == Ea::Ind || E == Ea::PostInc)
        return addressRegister(reg);
    else if constexpr (E == Ea::PreDec)
        return addressRegister(reg) - addressStep<Size>(reg);
    else if constexpr (E == Ea::Disp)
        return addressRegister(reg) + cpuFetchDisplacement(s);
    else if constexpr (E == Ea::Index)
        return addressRegister(reg) + cpuIndexedAddress(s);
    else if constexpr (E == Ea::AbsW)
        return cpuFetchDisplacement(s);
    else if constexpr (E == Ea::AbsL)
        return fetchLongExtension(s);
    else if constexpr (E == Ea::PcDisp) {
        const uint32_t d = cpuFetchDisplacement(s);
        return slicePC(s) - 2 + d;
    } else if constexpr (E == Ea::PcIndex) {
        const uint32_t x = cpuIndexedAddress(s);
        return slicePC(s) - 2 + x;
    } else {
        static_assert(eaIsMemory(E), "not a memory form");
        return 0;
    }
}

// The register step of (An)+ and -(An) after the operand's last access. A
// word or long (An)+ at an odd address does not advance. formedAfterFault:
// see stepAddressRegister.
template <Ea E, int Size>
KORVO_INLINE void finishAddress(RegisterField reg, uint32_t address, bool formedAfterFault = false) {
    if constexpr (E == Ea::PostInc) {
        if (Size == 1 || !(address & 1))
            stepAddressRegister(reg, address + addressStep<Size>(reg), formedAfterFault);
    } else if constexpr (E == Ea::PreDec) {
        stepAddressRegister(reg, address, formedAfterFault);
    }
}

template <int Size>
KORVO_INLINE uint32_t readMemory(Slice& s, uint32_t address) {
    if constexpr (Size == 1)
        return cpuReadByte(s, address);
    else if constexpr (Size == 2)
        return cpuReadWord(s, address);
    else
        return cpuReadLong(s, address);
}

template <int Size>
KORVO_INLINE void writeMemory(Slice& s, uint32_t address, uint32_t value) {
    if constexpr (Size == 1)
        cpuWriteByteCapture(s, address, value);
    else if constexpr (Size == 2)
        cpuWriteWordCapture(s, address, value);
    else
        cpuWriteLongCapture(s, address, value);
}

// A data register written at the operand size keeps its other bits.
template <int Size>
inline void setDataRegister(RegisterField reg, uint32_t value) {
    if constexpr (Size == 4)
        dataRegister(reg) = value;
    else
        dataRegister(reg) = (dataRegister(reg) & ~SizeTraits<Size>::mask) | (value & SizeTraits<Size>::mask);
}

// ---- flags of the arithmetic classes ----

template <int Size>
inline bool topBit(uint32_t v) { return (v >> (Size * 8 - 1)) & 1; }

// dst + src: N Z V C, X = C.
template <int Size>
inline uint32_t addWithFlags(Slice& s, uint32_t dst, uint32_t src) {
    using T = SizeT<Size>;
    const uint32_t r = hostAdd<T>(static_cast<T>(dst), static_cast<T>(src), s.flags);
    cpu.extend = s.flags; // X = C, bit 0
    return r;
}

// dst - src with the flags of a subtraction; X set only when SetX.
template <int Size, bool SetX>
inline uint32_t subWithFlags(Slice& s, uint32_t dst, uint32_t src) {
    using T = SizeT<Size>;
    const uint32_t r = hostSub<T>(static_cast<T>(dst), static_cast<T>(src), s.flags);
    if constexpr (SetX)
        cpu.extend = s.flags; // X = C, bit 0
    return r;
}

} // namespace korvo
