// ADDQ and SUBQ #1-8,<ea>: the value (a quick field of 0 stands for 8) and
// the operation are built into each handler. On an address register the
// whole register changes, in the word form too, and no flag does.
#include "cpu/fast_path.h"
#include "cpu/ops/families.h"
#include "cpu/ops/line4_7.h"

namespace korvo {

namespace {

template <Ea E, int Size>
constexpr int quickCount() {
    if constexpr (E == Ea::Dn)
        return Size == 4 ? 8 : 4;
    else if constexpr (E == Ea::An)
        return 8;
    else
        return (Size == 4 ? 12 : 8) + eaTime<E, Size>();
}

template <bool Sub, unsigned Value, Ea E, int Size>
Cont quick(Slice& s) {
    const RegisterField reg = lowRegister(s);
    if constexpr (E == Ea::An) {
        addressRegister(reg) = Sub ? addressRegister(reg) - Value : addressRegister(reg) + Value;
    } else {
        modifyOperand<E, Size>(s, reg, [](Slice& s, uint32_t v) {
            if constexpr (Sub)
                return subWithFlags<Size, true>(s, v, Value);
            else
                return addWithFlags<Size>(s, v, Value);
        });
    }
    return endRounded(s, quickCount<E, Size>());
}

template <bool Sub, unsigned Value, Ea E, int Size>
Cont quickFast(Slice& s) {
    const Cont c = fastModifyOperand<E, Size>(s, lowRegister(s), [](Slice& t, uint32_t v) {
        if constexpr (Sub)
            return subWithFlags<Size, true>(t, v, Value);
        else
            return addWithFlags<Size>(t, v, Value);
    });
    if (c != Cont::cpuDispatchTail)
        return c;
    return endRounded(s, quickCount<E, Size>());
}

// Memory forms run on a fast path first.
template <bool Sub, unsigned Value, Ea E, int Size>
constexpr OpHandler quickHandler() {
    if constexpr (eaIsMemory(E))
        return threaded<&quickFast<Sub, Value, E, Size>, &quick<Sub, Value, E, Size>>();
    else
        return threaded<&quick<Sub, Value, E, Size>>();
}

using QuickForms = FormList<Ea::Dn, Ea::An, Ea::Ind, Ea::PostInc, Ea::PreDec, Ea::Disp, Ea::Index, Ea::AbsW, Ea::AbsL>;

} // namespace

OpHandler resolveQuick(uint16_t op) {
    const Ea form = eaForm(op & 0x3F);
    const unsigned value = ((op >> 9) & 7) ? (op >> 9) & 7 : 8;
    const bool sub = op & 0x100;
    return pickSize((op >> 6) & 3, [=]<int Size>() {
        return pickValue<9>(value, [=]<unsigned V>() {
            return QuickForms::pick(form, [=]<Ea E>() -> OpHandler {
                if constexpr (V == 0 || (E == Ea::An && Size == 1))
                    return nullptr; // not routed here
                else
                    return sub ? quickHandler<true, V, E, Size>() : quickHandler<false, V, E, Size>();
            });
        });
    });
}

} // namespace korvo
