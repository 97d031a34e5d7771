// NEGX, CLR, NEG, NOT and TST on Dn and the memory alterable forms, in
// three sizes. TST is charged per access (the opening part before its read,
// the read's own after it); the others are rounded. CLR reads its operand
// before it clears it, as the 68000's bus shows, except at an odd address,
// where the write alone raises the address error.
#include "cpu/fast_path.h"
#include "cpu/ops/families.h"
#include "cpu/ops/line4_7.h"

namespace korvo {

namespace {

enum class UnaryOp : uint8_t { Negx, Clr, Neg, Not, Tst };

template <UnaryOp Op, Ea E, int Size>
constexpr int unaryCount() {
    if constexpr (E != Ea::Dn)
        return (Size == 4 ? 12 : 8) + eaTime<E, Size>();
    else if constexpr (Size != 4)
        return 4;
    else
        return Op == UnaryOp::Clr ? 8 : 6;
}

// 0 - value - X: X is the borrow in, Z only ever cleared.
template <int Size>
inline uint32_t negateExtended(Slice& s, uint32_t value) {
    constexpr uint32_t m = SizeTraits<Size>::mask;
    const uint32_t x = extendBit();
    const uint32_t r = (0u - value - x) & m;
    const bool borrow = value != 0 || x;
    const uint32_t keepZ = r == 0 ? (s.flags & kFlagZ) : 0;
    s.flags = workingFlags((topBit<Size>(r) ? kFlagN : 0) | keepZ | (borrow ? kFlagC : 0), topBit<Size>(value & r));
    cpu.extend = borrow;
    return r;
}

template <UnaryOp Op, int Size>
inline uint32_t operate(Slice& s, uint32_t value) {
    if constexpr (Op == UnaryOp::Neg)
        return subWithFlags<Size, true>(s, 0, value);
    else if constexpr (Op == UnaryOp::Negx)
        return negateExtended<Size>(s, value);
    else {
        const uint32_t r = ~value & SizeTraits<Size>::mask;
        setLogicFlags<SizeT<Size>>(s, static_cast<SizeT<Size>>(r));
        return r;
    }
}

// NEGX, NEG, NOT: read, operate, write back; the flags are set before the
// write, so a write that faults stacks them.
template <UnaryOp Op, Ea E, int Size>
Cont negateOrInvert(Slice& s) {
    modifyOperand<E, Size>(s, lowRegister(s), [](Slice& s, uint32_t v) { return operate<Op, Size>(s, v); });
    return endRounded(s, unaryCount<Op, E, Size>());
}

template <UnaryOp Op, Ea E, int Size>
Cont negateOrInvertFast(Slice& s) {
    const Cont c = fastModifyOperand<E, Size>(s, lowRegister(s), [](Slice& t, uint32_t v) { return operate<Op, Size>(t, v); });
    if (c != Cont::cpuDispatchTail)
        return c;
    return endRounded(s, unaryCount<Op, E, Size>());
}

template <Ea E, int Size>
Cont clr(Slice& s) {
    const RegisterField reg = lowRegister(s);
    if constexpr (E == Ea::Dn) {
        setDataRegister<Size>(reg, 0);
    } else {
        const uint32_t address = eaAddress<E, Size>(s, reg);
        if (Size == 1 || !(address & 1))
            readMemory<Size>(s, address);
        if (!dataWorkStopped()) [[likely]]
            writeMemory<Size>(s, address, 0);
        settleAddress<E, Size>(reg, address);
    }
    if (!dataWorkStopped()) [[likely]] {
        s.flags = kFlagZ;
    }
    return endRounded(s, unaryCount<UnaryOp::Clr, E, Size>());
}

// CLR on the fast path reads, as the bus does, but takes nothing from it.
template <Ea E, int Size>
Cont clrFast(Slice& s) {
    const Cont c = fastModifyOperand<E, Size>(s, lowRegister(s), [](Slice& t, uint32_t) {
        t.flags = kFlagZ;
        return 0u;
    });
    if (c != Cont::cpuDispatchTail)
        return c;
    return endRounded(s, unaryCount<UnaryOp::Clr, E, Size>());
}

// TST's charge before its read: the opcode word, each extension word, and
// the internal step of -(An) and d8(An,Xn), 4 each.
template <Ea E>
constexpr int tstOpening() {
    switch (E) {
    case Ea::Ind: case Ea::PostInc: return 4;
    case Ea::Index: case Ea::AbsL: return 12;
    default: return 8;
    }
}

template <Ea E, int Size>
Cont tst(Slice& s) {
    const RegisterField reg = lowRegister(s);
    constexpr int n = E == Ea::Dn ? 4 : 4 + eaTime<E, Size>();
    if constexpr (E == Ea::Dn) {
        setLogicFlags<SizeT<Size>>(s, static_cast<SizeT<Size>>(dataRegister(reg)));
        s.cyclesLeft -= 4;
    } else {
        const uint32_t address = eaAddress<E, Size>(s, reg);
        s.cyclesLeft -= tstOpening<E>();
        const uint32_t value = readMemory<Size>(s, address);
        s.cyclesLeft -= Size == 4 ? 8 : 4;
        if (!dataWorkStopped()) [[likely]]
            setLogicFlags<SizeT<Size>>(s, static_cast<SizeT<Size>>(value));
        settleAddress<E, Size>(reg, address);
    }
    recordRoundedCount(n);
    return Cont::cpuDispatchTail;
}

template <Ea E, int Size>
Cont tstFast(Slice& s) {
    constexpr int n = 4 + eaTime<E, Size>();
    return fastReadOperand<E, Size>(s, lowRegister(s), [](Slice& t, uint32_t value) {
        setLogicFlags<SizeT<Size>>(t, static_cast<SizeT<Size>>(value));
        t.cyclesLeft -= tstOpening<E>() + (Size == 4 ? 8 : 4);
        recordRoundedCount(n);
    });
}

// Memory forms run on a fast path first.
template <UnaryOp Op, Ea E, int Size>
constexpr OpHandler unaryHandler() {
    if constexpr (Op == UnaryOp::Clr && eaIsMemory(E))
        return threaded<&clrFast<E, Size>, &clr<E, Size>>();
    else if constexpr (Op == UnaryOp::Clr)
        return threaded<&clr<E, Size>>();
    else if constexpr (Op == UnaryOp::Tst && eaIsMemory(E))
        return threaded<&tstFast<E, Size>, &tst<E, Size>>();
    else if constexpr (Op == UnaryOp::Tst)
        return threaded<&tst<E, Size>>();
    else if constexpr (eaIsMemory(E))
        return threaded<&negateOrInvertFast<Op, E, Size>, &negateOrInvert<Op, E, Size>>();
    else
        return threaded<&negateOrInvert<Op, E, Size>>();
}

} // namespace

OpHandler resolveUnary(uint16_t op) {
    static constexpr UnaryOp kRows[] = {UnaryOp::Negx, UnaryOp::Clr, UnaryOp::Neg, UnaryOp::Not,
                                        UnaryOp::Negx, UnaryOp::Tst, UnaryOp::Negx, UnaryOp::Negx};
    const UnaryOp row = kRows[(op >> 9) & 7]; // rows 40, 42, 44, 46, 4A
    const Ea form = eaForm(op & 0x3F);
    return pickSize((op >> 6) & 3, [=]<int Size>() {
        return DataAlterableForms::pick(form, [=]<Ea E>() {
            switch (row) {
            case UnaryOp::Negx: return unaryHandler<UnaryOp::Negx, E, Size>();
            case UnaryOp::Clr: return unaryHandler<UnaryOp::Clr, E, Size>();
            case UnaryOp::Neg: return unaryHandler<UnaryOp::Neg, E, Size>();
            case UnaryOp::Not: return unaryHandler<UnaryOp::Not, E, Size>();
            default: return unaryHandler<UnaryOp::Tst, E, Size>();
            }
        });
    });
}

} // namespace korvo
