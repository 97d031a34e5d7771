// BTST, BCHG, BCLR and BSET with the bit number in a data register (the
// dynamic form) or in an extension word (the static form). One handler per
// operation, form and bit-number source; the bit-number register and the
// operand register come from the opcode. Rounded charging.
//
// The static form's bit-number word is read straight from memory, never from
// the capture; its later words go through the extension test, which they
// fail unless the capture sits on the bit-number word itself.
#include <array>
#include <utility>
#include "cpu/ea.h"
#include "cpu/ops/families.h"

namespace korvo {

namespace {

// In the order of opcode bits 7-6.
enum class BitOp : uint8_t { Tst, Chg, Clr, Set };

// Z from the tested bit; the value with the bit changed.
template <BitOp Op>
inline uint32_t applyBit(Slice& s, uint32_t value, uint32_t mask) {
    s.flags = (s.flags & ~kFlagZ) | ((value & mask) ? 0 : kFlagZ);
    if constexpr (Op == BitOp::Chg)
        return value ^ mask;
    else if constexpr (Op == BitOp::Clr)
        return value & ~mask;
    else if constexpr (Op == BitOp::Set)
        return value | mask;
    else
        return value;
}

// The count never depends on the bit number. Memory forms: the operation
// plus the byte operand's effective-address time, the immediate included.
template <BitOp Op, Ea E, bool Static>
constexpr int nominalCount() {
    constexpr bool test = Op == BitOp::Tst;
    if constexpr (E == Ea::Dn)
        return Static ? (test ? 10 : 12) : (test ? 6 : 8);
    else
        return (Static ? (test ? 8 : 12) : (test ? 4 : 8)) + eaTime<E, 1>();
}

template <BitOp Op, Ea E, bool Static>
Cont bitOp(Slice& s) {
    const RegisterField reg = lowRegister(s);
    // Taken before anything changes, so BCHG D0,D0 uses D0's old value.
    const uint32_t number = Static ? fetchMemoryWord(s) : dataRegister(highRegister(s));
    if constexpr (E == Ea::Dn) {
        const uint32_t r = applyBit<Op>(s, dataRegister(reg), 1u << (number & 31));
        if constexpr (Op != BitOp::Tst)
            dataRegister(reg) = r;
    } else if constexpr (E == Ea::Imm) {
        applyBit<Op>(s, fetchExtension(s) & 0xFF, 1u << (number & 7));
    } else {
        const uint32_t address = eaAddress<E, 1>(s, reg);
        const uint32_t r = applyBit<Op>(s, cpuReadByte(s, address) & 0xFF, 1u << (number & 7));
        // Written back also when the bit already had its value.
        if constexpr (Op != BitOp::Tst)
            cpuWriteByteCapture(s, address, r);
        finishAddress<E, 1>(reg, address);
    }
    return endRounded(s, nominalCount<Op, E, Static>());
}

constexpr BitOp kOps[] = {BitOp::Tst, BitOp::Chg, BitOp::Clr, BitOp::Set};
// BTST takes every data form; the changing operations the first eight.
constexpr Ea kForms[] = {Ea::Dn,    Ea::Ind,  Ea::PostInc, Ea::PreDec,  Ea::Disp,   Ea::Index,
                         Ea::AbsW, Ea::AbsL, Ea::PcDisp,  Ea::PcIndex, Ea::Imm};
constexpr size_t kFormCount = std::size(kForms);
constexpr size_t kAlterableForms = 8;

template <BitOp Op, Ea E, bool Static>
constexpr OpHandler handlerFor() {
    if constexpr (Op != BitOp::Tst && (E == Ea::PcDisp || E == Ea::PcIndex || E == Ea::Imm))
        return nullptr;
    else
        return threaded<&bitOp<Op, E, Static>>();
}

template <bool Static, size_t... I>
constexpr auto buildHandlers(std::index_sequence<I...>) {
    return std::array<OpHandler, sizeof...(I)>{handlerFor<kOps[I / kFormCount], kForms[I % kFormCount], Static>()...};
}

template <bool Static>
constexpr auto kHandlers = buildHandlers<Static>(std::make_index_sequence<std::size(kOps) * kFormCount>{});

template <bool Static>
OpHandler resolve(uint16_t op) {
    const size_t operation = (op >> 6) & 3;
    const Ea e = eaForm(op & 0x3F);
    size_t form = 0;
    while (form < kFormCount && kForms[form] != e)
        ++form;
    if (form == kFormCount || (operation != 0 && form >= kAlterableForms))
        return resolveIllegal(op);
    return kHandlers<Static>[operation * kFormCount + form];
}

} // namespace

OpHandler resolveBitOpRegister(uint16_t op) { return resolve<false>(op); }
OpHandler resolveBitOpImmediate(uint16_t op) { return resolve<true>(op); }

} // namespace korvo
