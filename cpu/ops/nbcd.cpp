// NBCD <ea>: 0 minus the packed-decimal byte minus X, through the decimal
// subtraction that SBCD shares; C and X take the decimal borrow, Z is only
// ever cleared, V is 0.
#include "cpu/ops/bcd.h"
#include "cpu/ops/families.h"
#include "cpu/ops/line4_7.h"

namespace korvo {

namespace {

template <Ea E>
Cont nbcd(Slice& s) {
    modifyOperand<E, 1>(s, lowRegister(s), [](Slice& s, uint32_t v) { return decimalSubtract(s, 0, v); });
    return endRounded(s, E == Ea::Dn ? 6 : 8 + eaTime<E, 1>());
}

} // namespace

OpHandler resolveNbcd(uint16_t op) {
    return DataAlterableForms::pick(eaForm(op & 0x3F), []<Ea E>() { return &nbcd<E>; });
}

} // namespace korvo
