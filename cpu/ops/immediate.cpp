// ORI, ANDI, SUBI, ADDI, EORI and CMPI #data,<ea>: one handler per
// operation, size and destination form, rounded charging. The immediate's
// first word goes through the extension test, so a store into it by the
// instruction before is not seen; the low word of a long comes from memory.
#include <array>
#include <utility>
#include "cpu/ea.h"
#include "cpu/fast_path.h"
#include "cpu/ops/families.h"

namespace korvo {

namespace {

// In the order of their opcode rows: 00, 02, 04, 06, 0A, 0C.
enum class ImmOp : uint8_t { Or, And, Sub, Add, Eor, Cmp };

template <ImmOp Op, int Size>
inline uint32_t operate(Slice& s, uint32_t dst, uint32_t imm) {
    using T = SizeT<Size>;
    if constexpr (Op == ImmOp::Or || Op == ImmOp::And || Op == ImmOp::Eor) {
        uint32_t r;
        if constexpr (Op == ImmOp::Or)
            r = dst | imm;
        else if constexpr (Op == ImmOp::And)
            r = dst & imm;
        else
            r = dst ^ imm;
        setLogicFlags<T>(s, static_cast<T>(r));
        return r;
    } else if constexpr (Op == ImmOp::Add) {
        return addWithFlags<Size>(s, dst, imm);
    } else if constexpr (Op == ImmOp::Sub) {
        return subWithFlags<Size, true>(s, dst, imm);
    } else {
        return subWithFlags<Size, false>(s, dst, imm);
    }
}

// The nominal count: the operation on the operand plus the destination's
// effective-address time (which includes its access).
template <ImmOp Op, Ea E, int Size>
constexpr int nominalCount() {
    constexpr bool L = Size == 4;
    if constexpr (E == Ea::Dn) {
        if constexpr (!L)
            return 8;
        else
            return (Op == ImmOp::And || Op == ImmOp::Cmp) ? 14 : 16;
    } else if constexpr (Op == ImmOp::Cmp) {
        return (L ? 12 : 8) + eaTime<E, Size>();
    } else {
        return (L ? 20 : 12) + eaTime<E, Size>();
    }
}

template <ImmOp Op, Ea E, int Size>
Cont immediateOp(Slice& s) {
    const RegisterField reg = lowRegister(s);
    const uint32_t imm = fetchImmediate<Size>(s);
    if constexpr (E == Ea::Dn) {
        const uint32_t r = operate<Op, Size>(s, dataRegister(reg), imm);
        if constexpr (Op != ImmOp::Cmp)
            setDataRegister<Size>(reg, r);
    } else {
        const uint32_t address = eaAddress<E, Size>(s, reg);
        const uint32_t dst = readMemory<Size>(s, address);
        const uint32_t r = operate<Op, Size>(s, dst, imm);
        // The flags are in place before the write, so a fault in it stacks them.
        if constexpr (Op != ImmOp::Cmp)
            writeMemory<Size>(s, address, r);
        finishAddress<E, Size>(reg, address);
    }
    return endRounded(s, nominalCount<Op, E, Size>());
}

// On the fast path: the immediate, then the operand in its fast ranges (a
// write clear of the next instruction's words).
template <ImmOp Op, Ea E, int Size>
Cont immediateOpFast(Slice& s) {
    const RegisterField reg = lowRegister(s);
    Slice t = s;
    const uint32_t imm = fetchImmediate<Size>(t);
    const uint32_t address = eaAddress<E, Size>(t, reg);
    const uint8_t* from;
    if (!fastOperand<Size, false>(address, from)) [[unlikely]]
        return Cont::cpuGeneralPath;
    if constexpr (Op == ImmOp::Cmp) {
        operate<Op, Size>(t, loadOperand<Size>(from), imm);
    } else {
        uint8_t* to;
        if (!fastOperand<Size, true>(address, to) || touchesCapture(t, to, Size)) [[unlikely]]
            return Cont::cpuGeneralPath;
        const uint32_t r = operate<Op, Size>(t, loadOperand<Size>(from), imm);
        cpu.prefetchPtr = t.hostPC;
        storeOperand<Size>(to, r);
    }
    cpu.accessAddress = address;
    stepOnFastPath<E, Size>(reg, address);
    s = t;
    return endRounded(s, nominalCount<Op, E, Size>());
}

// Memory forms run on a fast path first.
template <ImmOp Op, Ea E, int Size>
constexpr OpHandler immediateHandler() {
    if constexpr (eaIsMemory(E))
        return threaded<&immediateOpFast<Op, E, Size>, &immediateOp<Op, E, Size>>();
    else
        return threaded<&immediateOp<Op, E, Size>>();
}

constexpr ImmOp kOps[] = {ImmOp::Or, ImmOp::And, ImmOp::Sub, ImmOp::Add, ImmOp::Eor, ImmOp::Cmp};
constexpr int kSizes[] = {1, 2, 4};
constexpr Ea kForms[] = {Ea::Dn, Ea::Ind, Ea::PostInc, Ea::PreDec, Ea::Disp, Ea::Index, Ea::AbsW, Ea::AbsL};
constexpr size_t kFormCount = std::size(kForms);
constexpr size_t kSizeCount = std::size(kSizes);

template <size_t... I>
constexpr auto buildHandlers(std::index_sequence<I...>) {
    return std::array<OpHandler, sizeof...(I)>{
        immediateHandler<kOps[I / (kSizeCount * kFormCount)], kForms[I % kFormCount],
                         kSizes[(I / kFormCount) % kSizeCount]>()...};
}

constexpr auto kHandlers = buildHandlers(std::make_index_sequence<std::size(kOps) * kSizeCount * kFormCount>{});

size_t formIndex(Ea e) {
    for (size_t i = 0; i < kFormCount; ++i)
        if (kForms[i] == e)
            return i;
    return kFormCount;
}

} // namespace

OpHandler resolveImmediateOp(uint16_t op) {
    // Rows 00, 02, 04, 06, 0A, 0C; 08 (the bit operations) is not routed here.
    static constexpr size_t kRowToOp[] = {0, 1, 2, 3, 0, 4, 5, 0};
    const size_t row = kRowToOp[(op >> 9) & 7];
    const size_t size = (op >> 6) & 3;
    const size_t form = formIndex(eaForm(op & 0x3F));
    if (size >= kSizeCount || form >= kFormCount)
        return resolveIllegal(op);
    return kHandlers[(row * kSizeCount + size) * kFormCount + form];
}

} // namespace korvo
