// TAS <ea>: tests a byte and sets its bit 7. On memory this is an ordinary
// read followed by an ordinary capture write at the same address, with the
// same cycle time unless the read's callback charged wait states; nothing
// marks the pair as indivisible.
#include "cpu/ops/families.h"
#include "cpu/ops/line4_7.h"

namespace korvo {

namespace {

template <Ea E>
Cont tas(Slice& s) {
    modifyOperand<E, 1>(s, lowRegister(s), [](Slice& s, uint32_t v) {
        setLogicFlags<uint8_t>(s, static_cast<uint8_t>(v));
        return v | 0x80;
    });
    return endRounded(s, E == Ea::Dn ? 4 : 14 + eaTime<E, 1>());
}

} // namespace

OpHandler resolveTas(uint16_t op) {
    return DataAlterableForms::pick(eaForm(op & 0x3F), []<Ea E>() { return &tas<E>; });
}

} // namespace korvo
