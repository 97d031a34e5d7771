// Scc <ea>: the byte 0xFF when the condition holds, else 0x00. On memory
// the byte is read first and the value dropped, as the 68000's bus shows it,
// then written; both accesses see the instruction's start time.
#include "cpu/ops/families.h"
#include "cpu/ops/line4_7.h"

namespace korvo {

namespace {

// ST Dn counts 6 and keeps the credit, SF Dn counts 4. Any other condition
// that holds is charged 6 but records 4 and clears the credit, so a taken
// short branch behind it gives nothing back.
template <unsigned Cond>
Cont sccRegister(Slice& s) {
    const bool holds = conditionHolds<Cond>(s);
    setDataRegister<1>(lowRegister(s), holds ? 0xFF : 0x00);
    if constexpr (Cond == 0)
        return endRounded(s, 6);
    if (!holds)
        return endRounded(s, 4);
    s.cyclesLeft -= 2;
    return endRounded(s, 4);
}

template <unsigned Cond, Ea E>
Cont sccMemory(Slice& s) {
    const uint32_t value = conditionHolds<Cond>(s) ? 0xFF : 0x00;
    const RegisterField reg = lowRegister(s);
    const uint32_t address = eaAddress<E, 1>(s, reg);
    cpuReadByte(s, address);
    if (!dataWorkStopped()) [[likely]] {
        cpuWriteByteCapture(s, address, value);
        settleAddress<E, 1>(reg, address);
    }
    return endRounded(s, 8 + eaTime<E, 1>());
}

} // namespace

OpHandler resolveScc(uint16_t op) {
    return pickCondition((op >> 8) & 0xF, [op]<unsigned C>() {
        return DataAlterableForms::pick(eaForm(op & 0x3F), []<Ea E>() -> OpHandler {
            if constexpr (E == Ea::Dn)
                return threaded<&sccRegister<C>>();
            else
                return threaded<&sccMemory<C, E>>();
        });
    });
}

} // namespace korvo
