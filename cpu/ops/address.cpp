// LEA <ea>,An and PEA <ea>: the address of a control form, loaded into An or
// pushed as a long; no operand is accessed and no flag changes. All 32 bits
// of the sum are kept. A credit left by the instruction before is dropped.
#include "cpu/fast_path.h"
#include "cpu/ops/families.h"
#include "cpu/ops/line4_7.h"

namespace korvo {

namespace {

// LEA d8(An,Xn) counts 16 where d8(PC,Xn) counts 12.
template <Ea E>
constexpr int leaCount() {
    switch (E) {
    case Ea::Ind: return 4;
    case Ea::Index: return 16;
    case Ea::AbsL: case Ea::PcIndex: return 12;
    default: return 8;
    }
}

template <Ea E>
constexpr int peaCount() {
    switch (E) {
    case Ea::Ind: return 12;
    case Ea::Disp: case Ea::AbsW: case Ea::PcDisp: return 16;
    default: return 20;
    }
}

template <unsigned An, Ea E>
Cont lea(Slice& s) {
    cpu.a[An] = eaAddress<E, 4>(s, lowRegister(s));
    return endRounded(s, leaCount<E>());
}

// The address is formed from A7 as it was: PEA (A7) pushes the old A7.
template <Ea E>
Cont pea(Slice& s) {
    pushLong(s, eaAddress<E, 4>(s, lowRegister(s)));
    return endRounded(s, peaCount<E>());
}

template <Ea E>
Cont peaFast(Slice& s) {
    Slice t = s;
    const uint32_t address = eaAddress<E, 4>(t, lowRegister(t));
    const uint32_t sp = cpu.a[7] - 4;
    if (!fastStore<4>(t, sp, address)) [[unlikely]]
        return Cont::cpuGeneralPath;
    cpu.accessAddress = sp;
    cpu.a[7] = sp;
    s = t;
    return endRounded(s, peaCount<E>());
}

} // namespace

OpHandler resolveAddress(uint16_t op) {
    const Ea form = eaForm(op & 0x3F);
    if (!(op & 0x100))
        return ControlForms::pick(form, []<Ea E>() { return threaded<&peaFast<E>, &pea<E>>(); });
    return pickValue<8>((op >> 9) & 7, [form]<unsigned N>() {
        return ControlForms::pick(form, []<Ea E>() { return threaded<&lea<N, E>>(); });
    });
}

} // namespace korvo
