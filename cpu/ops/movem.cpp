// MOVEM: a list of registers stored into or loaded from consecutive words or
// longs. The mask is read from memory, never from the capture; the cycles
// of each listed register are charged next to its access, and the count the
// epilogue charges and records is the form's base alone. A running address
// of its own is kept apart from the mode's register, which only (An)+ and
// -(An) write, after the loop.
#include "cpu/bits.h"
#include "cpu/ops/families.h"
#include "cpu/ops/line4_7.h"

namespace korvo {

namespace {

// Register i of the list: D0-D7, then A0-A7 (A7 the active stack pointer).
inline uint32_t& listRegister(unsigned i) { return registerByNumber(i); }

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
inline uint32_t movemStart(Slice& s, RegisterField reg) {
    if constexpr (E == Ea::Ind || E == Ea::PostInc || E == Ea::PreDec)
        return addressRegister(reg);
    else
        return eaAddress<E, Size>(s, reg);
}

// The whole transfer at once when its block lies in the fast range of its
// list, where no access can fail, wait or call back, so that only the
// total of the per-register charges matters; a store block must also keep
// clear of the two words a capture would take. Returns false, having done
// nothing, when the block does not qualify.
template <bool ToMemory, int Size, Ea E>
KORVO_INLINE bool movemBlock(Slice& s, unsigned mask, uint32_t address, RegisterField reg) {
    const unsigned count = static_cast<unsigned>(bitsInWord(mask));
    const uint32_t low = E == Ea::PreDec ? address - count * Size : address;
    const FastRange& f = ToMemory ? cpu.fast.writeWord : cpu.fast.readWord;
    const uint32_t d = low - f.low;
    if (count == 0 || cpu.accessFaulted || !inFastRange<Size>(f, d) || !inFastRange<Size>(f, d + (count - 1) * Size))
        return false;
    uint8_t* p = f.host + d;
    if constexpr (ToMemory) {
        if (touchesCapture(s, p, count * Size))
            return false;
        cpu.prefetchPtr = s.hostPC;
    }
    if constexpr (E == Ea::PreDec) {
        // Bit i names register 15 - i, from the highest address down: in the
        // reversed mask bit j names register j, the block's lowest first.
        for (unsigned long m = reversedWord(mask); m; m &= m - 1) {
            const unsigned long j = static_cast<unsigned long>(__builtin_ctzl(m));
            Size == 4 ? hostPutLong(p, listRegister(j)) : hostPutWord(p, static_cast<uint16_t>(listRegister(j)));
            p += Size;
        }
        cpu.accessAddress = low;
        addressRegister(reg) = low;
    } else {
        for (unsigned long m = mask; m; m &= m - 1) {
            const unsigned long i = static_cast<unsigned long>(__builtin_ctzl(m));
            if constexpr (ToMemory)
                Size == 4 ? hostPutLong(p, listRegister(i)) : hostPutWord(p, static_cast<uint16_t>(listRegister(i)));
            else
                listRegister(i) = Size == 4 ? hostLong(p) : signExtendWord(hostWord(p));
            p += Size;
        }
        cpu.accessAddress = low + (count - 1) * Size;
        if constexpr (E == Ea::PostInc)
            addressRegister(reg) = low + count * Size;
    }
    s.cyclesLeft -= static_cast<int>(count) * (Size == 4 ? 8 : 4);
    return true;
}

template <bool ToMemory, int Size, Ea E>
Cont movem(Slice& s) {
    constexpr int perRegister = Size == 4 ? 8 : 4;
    const unsigned mask = fetchMemoryWord(s);
    const RegisterField reg = lowRegister(s);
    uint32_t address = movemStart<E, Size>(s, reg);
    if (movemBlock<ToMemory, Size, E>(s, mask, address, reg)) [[likely]]
        return endRounded(s, movemBase<ToMemory, E>());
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
            addressRegister(reg) = address;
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
                addressRegister(reg) = address;
        }
    }
    return endRounded(s, movemBase<ToMemory, E>());
}

// MOVEM on the fast path (cpu/fast_path.h): the whole block at once, or the
// general handler from the start.
template <bool ToMemory, int Size, Ea E>
Cont movemFast(Slice& s) {
    Slice t = s;
    const unsigned mask = fetchMemoryWord(t);
    const RegisterField reg = lowRegister(t);
    const uint32_t address = movemStart<E, Size>(t, reg);
    if (!movemBlock<ToMemory, Size, E>(t, mask, address, reg)) [[unlikely]]
        return Cont::cpuGeneralPath;
    s = t;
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
            return ToRegisterForms::pick(form,
                                         []<Ea E>() { return threaded<&movemFast<false, Size, E>, &movem<false, Size, E>>(); });
        return ToMemoryForms::pick(form, []<Ea E>() { return threaded<&movemFast<true, Size, E>, &movem<true, Size, E>>(); });
    });
}

} // namespace korvo
