// MOVE from SR, MOVE to CCR and MOVE to SR. MOVE from SR runs in both modes
// and writes its destination without reading it. MOVE to SR is privileged,
// keeps T, S and the mask of its source (a cleared S switches to the user
// stack and region lists; the fetch window stays until the next rebase),
// never touches the pairing credit and ends at the SR-write tail, so that a
// lowered mask or a set T acts before the next instruction.
#include "cpu/ops/families.h"
#include "cpu/ops/line4_7.h"

namespace korvo {

namespace {

template <Ea E>
Cont moveFromSr(Slice& s) {
    writeOperand<E, 2>(s, lowRegister(s), currentSR(s));
    return endRounded(s, E == Ea::Dn ? 6 : 8 + eaTime<E, 2>());
}

template <Ea E>
Cont moveToCcr(Slice& s) {
    const uint32_t value = readOperand<E, 2>(s, lowRegister(s));
    if (!dataWorkStopped()) [[likely]]
        unpackCCR(s, value & 0x1F);
    return endRounded(s, 12 + eaTime<E, 2>());
}

template <Ea E>
Cont moveToSr(Slice& s) {
    if (!(cpu.sr & 0x2000))
        return cpuPrivilegeViolation(s);
    const uint32_t value = readOperand<E, 2>(s, lowRegister(s));
    if (!dataWorkStopped()) [[likely]]
        cpuWriteSR(s, value);
    chargeRounded(s, 12 + eaTime<E, 2>());
    recordCount(12 + eaTime<E, 2>());
    return Cont::cpuSrWriteTail;
}

} // namespace

OpHandler resolveStatusRegister(uint16_t op) {
    const Ea form = eaForm(op & 0x3F);
    switch (op & 0xFFC0) {
    case 0x40C0: return DataAlterableForms::pick(form, []<Ea E>() { return &moveFromSr<E>; });
    case 0x44C0: return DataForms::pick(form, []<Ea E>() { return &moveToCcr<E>; });
    default: return DataForms::pick(form, []<Ea E>() { return &moveToSr<E>; });
    }
}

} // namespace korvo
