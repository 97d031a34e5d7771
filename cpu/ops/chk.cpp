// CHK <ea>,Dn: the low word of Dn against 0 and an upper bound, both signed;
// outside, the CHK exception (vector 6) with the address of the next
// instruction stacked. Z, V and C are cleared and N tells which end was
// crossed; in range all four are cleared. X is never changed.
#include "cpu/ops/families.h"
#include "cpu/ops/line4_7.h"

namespace korvo {

namespace {

template <unsigned Dn, Ea E>
Cont chk(Slice& s) {
    constexpr int ea = eaTime<E, 2>();
    const int16_t bound = static_cast<int16_t>(readOperand<E, 2>(s, lowRegister(s)));
    if (dataWorkStopped()) [[unlikely]]
        return endRounded(s, 10 + ea);
    const int16_t value = static_cast<int16_t>(cpu.d[Dn]);
    s.flags = value < 0 ? kFlagN : 0;
    if (value >= 0 && value <= bound)
        return endRounded(s, 10 + ea);
    cpuException(s, 6);
    return endRounded(s, 40 + ea);
}

} // namespace

OpHandler resolveChk(uint16_t op) {
    const Ea form = eaForm(op & 0x3F);
    return pickValue<8>((op >> 9) & 7, [form]<unsigned N>() {
        return DataForms::pick(form, []<Ea E>() { return &chk<N, E>; });
    });
}

} // namespace korvo
