// MOVEM: a list of registers stored into or loaded from consecutive words or
// longs. The mask is read from memory, never from the capture; the cycles
// of each listed register are charged next to its access, and the count the
// epilogue charges and records is the form's base alone. A running address
// of its own is kept apart from the mode's register, which only (An)+ and
// -(An) write, after the loop.
#include "cpu/ops/families.h"
#include "cpu/ops/line4_7.h"

namespace korvo {

namespace {

// Register i of the list: D0-D7, then A0-A7 (A7 the active stack pointer).
inline uint32_t& listRegister(unsigned i) { return (i < 8 ? cpu.d : cpu.a)[i & 7]; }

template <bool ToMemory, Ea E>
constexpr int movemBase() {
    switch (E) {
    case Ea::Ind: case Ea::PreDec: return ToMemory ? 8 : 12;
    case Ea::PostInc: return 12;
    case Ea::Disp: case Ea::AbsW: case Ea::PcDisp: return ToMemory ? 12 : 16;
    case Ea::Index: case Ea::PcIndex: return ToMemory ? 14 : 18;
    default: return ToMemory ? 16 : 20; // abs.L
    }
}

// The address the transfer starts from; its extension words follow the mask.
template <Ea E, int Size>
inline uint32_t movemStart(Slice& s, unsigned reg) {
    if constexpr (E == Ea::Ind || E == Ea::PostInc || E == Ea::PreDec)
        return cpu.a[reg];
    else
        return eaAddress<E, Size>(s, reg);
}

template <bool ToMemory, int Size, Ea E>
Cont movem(Slice& s) {
    constexpr int perRegister = Size == 4 ? 8 : 4;
    const unsigned mask = fetchMemoryWord(s);
    const unsigned reg = s.opcode & 7;
    uint32_t address = movemStart<E, Size>(s, reg);
    if constexpr (E == Ea::PreDec) {
        // Bit i names register 15 - i; A7 goes first, to the highest address.
        for (unsigned i = 0; i < 16; ++i) {
            if (!(mask >> i & 1))
                continue;
            address -= Size;
            s.cyclesLeft -= perRegister;
            if (!dataWorkStopped()) [[likely]]
                writeMemory<Size>(s, address, listRegister(15 - i));
        }
        if (!dataWorkStopped()) [[likely]]
            cpu.a[reg] = address;
    } else {
        for (unsigned i = 0; i < 16; ++i) {
            if (!(mask >> i & 1))
                continue;
            if (!dataWorkStopped()) [[likely]] {
                if constexpr (ToMemory) {
                    writeMemory<Size>(s, address, listRegister(i));
                } else {
                    const uint32_t value = readMemory<Size>(s, address);
                    if (!dataWorkStopped()) [[likely]]
                        listRegister(i) = Size == 2 ? signExtendWord(value) : value;
                }
            }
            address += Size;
            s.cyclesLeft -= perRegister;
        }
        if constexpr (E == Ea::PostInc) {
            if (!dataWorkStopped()) [[likely]]
                cpu.a[reg] = address;
        }
    }
    return endRounded(s, movemBase<ToMemory, E>());
}

using ToMemoryForms = FormList<Ea::Ind, Ea::PreDec, Ea::Disp, Ea::Index, Ea::AbsW, Ea::AbsL>;
using ToRegisterForms =
    FormList<Ea::Ind, Ea::PostInc, Ea::Disp, Ea::Index, Ea::AbsW, Ea::AbsL, Ea::PcDisp, Ea::PcIndex>;

} // namespace

OpHandler resolveMovem(uint16_t op) {
    const Ea form = eaForm(op & 0x3F);
    const bool toRegisters = op & 0x400;
    return pickSize(op & 0x40 ? 2 : 1, [=]<int Size>() {
        if (toRegisters)
            return ToRegisterForms::pick(form, []<Ea E>() { return threaded<&movem<false, Size, E>>(); });
        return ToMemoryForms::pick(form, []<Ea E>() { return threaded<&movem<true, Size, E>>(); });
    });
}

} // namespace korvo
