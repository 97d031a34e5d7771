// Lines B, C and D of the ALU family: CMP, AND and ADD into a data register,
// EOR, AND and ADD into an operand, CMPA and ADDA, CMPM. One template per
// shape, over operation x size x form; the register fields are taken from
// the opcode at run time.
#include <array>
#include <utility>
#include "cpu/fast_path.h"
#include "cpu/ops/families.h"
#include "cpu/ops/lines_b_to_d.h"

namespace korvo {

namespace {

using namespace linesbd;

enum class AluOp : uint8_t { Cmp, And, Add, Eor };

// The operation at its size with its flags; Cmp's difference is discarded.
template <AluOp Op, int Size>
inline uint32_t combine(Slice& s, uint32_t dst, uint32_t src) {
    using T = SizeT<Size>;
    if constexpr (Op == AluOp::Cmp) {
        return subWithFlags<Size, false>(s, dst, src);
    } else if constexpr (Op == AluOp::Add) {
        return addWithFlags<Size>(s, dst, src);
    } else {
        const uint32_t r = Op == AluOp::And ? dst & src : dst ^ src;
        setLogicFlags<T>(s, static_cast<T>(r));
        return r;
    }
}

// The count <ea>,Dn stores: the 68000's published one. A long AND or ADD
// from a register or an immediate takes 2 more than CMP.
template <AluOp Op, Ea E, int Size>
constexpr int registerFormCount() {
    constexpr bool L = Size == 4;
    constexpr bool noRead = E == Ea::Dn || E == Ea::An || E == Ea::Imm;
    return (L ? 6 : 4) + eaTime<E, Size>() + (L && noRead && Op != AluOp::Cmp ? 2 : 0);
}

// CMP, AND, ADD <ea>,Dn: per-access charging, never rounded.
template <AluOp Op, int Size, Ea E>
Cont toDataRegister(Slice& s) {
    const RegisterField dr = highRegister(s);
    s.cyclesLeft -= chargeBeforeSourceRead<E, Size>();
    const uint32_t src = sourceOperand<E, Size>(s, lowRegister(s));
    const uint32_t r = combine<Op, Size>(s, dataRegister(dr), src);
    if constexpr (Op != AluOp::Cmp)
        setDataRegister<Size>(dr, r);
    s.cyclesLeft -= chargeAfterSourceRead<E, Size>();
    constexpr int count = registerFormCount<Op, E, Size>();
    // CMP alone hands a 2-cycle remainder on as pairing credit.
    if constexpr (Op == AluOp::Cmp && (count & 3) == 2)
        recordCountAndCredit(count, 4);
    else
        recordCount(count);
    return Cont::cpuDispatchTail;
}

template <AluOp Op, int Size, Ea E>
Cont toDataRegisterFast(Slice& s) {
    return fastReadOperand<E, Size>(s, lowRegister(s), [](Slice& t, uint32_t src) {
        const RegisterField dr = highRegister(t);
        const uint32_t r = combine<Op, Size>(t, dataRegister(dr), src);
        if constexpr (Op != AluOp::Cmp)
            setDataRegister<Size>(dr, r);
        t.cyclesLeft -= chargeBeforeSourceRead<E, Size>() + chargeAfterSourceRead<E, Size>();
        constexpr int count = registerFormCount<Op, E, Size>();
        if constexpr (Op == AluOp::Cmp && (count & 3) == 2)
            recordCountAndCredit(count, 4);
        else
            recordCount(count);
    });
}

// EOR, AND, ADD Dn,<ea>: read, combine, write back to the same address; the
// flags are set before the write. No timing facts are stored.
template <AluOp Op, int Size, Ea E>
Cont toOperand(Slice& s) {
    const RegisterField dr = highRegister(s);
    const RegisterField reg = lowRegister(s);
    if constexpr (E == Ea::Dn) {
        s.cyclesLeft -= Size == 4 ? 8 : 4;
        setDataRegister<Size>(reg, combine<Op, Size>(s, dataRegister(reg), dataRegister(dr)));
    } else {
        s.cyclesLeft -= chargeBeforeReadModifyWrite<E, Size>();
        const uint32_t address = eaAddress<E, Size>(s, reg);
        const uint32_t m = readMemory<Size>(s, address);
        writeMemory<Size>(s, address, combine<Op, Size>(s, m, dataRegister(dr)));
        finishAddress<E, Size>(reg, address);
        s.cyclesLeft -= accessCycles(Size);
    }
    cpu.ioMarker = 0;
    return Cont::cpuDispatchTail;
}

template <AluOp Op, int Size, Ea E>
Cont toOperandFast(Slice& s) {
    const RegisterField dr = highRegister(s);
    const Cont c = fastModifyOperand<E, Size>(
        s, lowRegister(s), [dr](Slice& t, uint32_t m) { return combine<Op, Size>(t, m, dataRegister(dr)); });
    if (c != Cont::cpuDispatchTail)
        return c;
    s.cyclesLeft -= chargeBeforeReadModifyWrite<E, Size>() + accessCycles(Size);
    cpu.ioMarker = 0;
    return Cont::cpuDispatchTail;
}

enum class AddrOp : uint8_t { Cmpa, Adda };

template <AddrOp Op, Ea E, int Size>
constexpr int addressFormCount() {
    if constexpr (Op == AddrOp::Cmpa)
        return 6 + eaTime<E, Size>();
    else if constexpr (Size == 2)
        return 8 + eaTime<E, Size>();
    else // ADDA.L: 2 more from a register, an immediate and d8(An,Xn)
        return 6 + eaTime<E, Size>() + (E == Ea::Dn || E == Ea::An || E == Ea::Imm || E == Ea::Index ? 2 : 0);
}

// CMPA, ADDA: the source taken as 32 bits (a word sign-extended), rounded
// charging after the access.
template <AddrOp Op, int Size, Ea E>
Cont toAddressRegister(Slice& s) {
    const RegisterField ar = highRegister(s);
    uint32_t src;
    if constexpr (E == Ea::Imm && Size == 2)
        src = fetchMemoryWord(s); // the word as memory holds it now
    else
        src = sourceOperand<E, Size>(s, lowRegister(s));
    if constexpr (Size == 2)
        src = signExtendWord(src);
    constexpr int count = addressFormCount<Op, E, Size>();
    // With no data access, nothing of this instruction has faulted: A7 is
    // the plain register.
    const uint32_t dst = eaIsMemory(E) ? addressRegisterOperand(ar) : addressRegister(ar);
    if constexpr (Op == AddrOp::Cmpa) {
        subWithFlags<4, false>(s, dst, src);
        chargeRounded(s, count);
        recordCountAndCredit(count, (count & 3) ? 4 : 0);
        return Cont::cpuDispatchTail;
    } else {
        if constexpr (eaIsMemory(E))
            stepAddressRegister(ar, dst + src, false);
        else
            addressRegister(ar) = dst + src;
        return endRounded(s, count);
    }
}

// On the fast path the destination register is read after the source's
// step, as the general handler reads it.
template <AddrOp Op, int Size, Ea E>
Cont toAddressRegisterFast(Slice& s) {
    return fastReadOperand<E, Size>(s, lowRegister(s), [](Slice& t, uint32_t src) {
        const RegisterField ar = highRegister(t);
        if constexpr (Size == 2)
            src = signExtendWord(src);
        constexpr int count = addressFormCount<Op, E, Size>();
        const uint32_t dst = addressRegister(ar);
        if constexpr (Op == AddrOp::Cmpa) {
            subWithFlags<4, false>(t, dst, src);
            chargeRounded(t, count);
            recordCountAndCredit(count, (count & 3) ? 4 : 0);
        } else {
            addressRegister(ar) = dst + src;
            endRounded(t, count);
        }
    });
}

// CMPM (Ay)+,(Ax)+: Ax is read after Ay's step, so with x = y the
// destination is the operand after the source.
template <int Size>
Cont compareMemory(Slice& s) {
    const RegisterField ax = highRegister(s);
    const RegisterField ay = lowRegister(s);
    const uint32_t srcAddress = addressRegister(ay);
    const uint32_t src = readMemory<Size>(s, srcAddress);
    finishAddress<Ea::PostInc, Size>(ay, srcAddress);
    const bool formedAfterFault = cpu.accessFaulted;
    const uint32_t dstAddress = addressRegister(ax);
    const uint32_t dst = readMemory<Size>(s, dstAddress);
    finishAddress<Ea::PostInc, Size>(ax, dstAddress, formedAfterFault);
    subWithFlags<Size, false>(s, dst, src);
    return endRounded(s, Size == 4 ? 20 : 12);
}

// ---- handler tables ----

constexpr AluOp kRegisterOps[] = {AluOp::Cmp, AluOp::And, AluOp::Add};   // lines B, C, D
constexpr AluOp kOperandOps[] = {AluOp::Eor, AluOp::And, AluOp::Add};
constexpr AddrOp kAddrOps[] = {AddrOp::Cmpa, AddrOp::Adda};              // lines B, D
constexpr int kSizes[] = {1, 2, 4};
constexpr Ea kSources[] = {Ea::Dn, Ea::An, Ea::Ind, Ea::PostInc, Ea::PreDec, Ea::Disp,
                           Ea::Index, Ea::AbsW, Ea::AbsL, Ea::PcDisp, Ea::PcIndex, Ea::Imm};
constexpr Ea kDestinations[] = {Ea::Dn, Ea::Ind, Ea::PostInc, Ea::PreDec, Ea::Disp, Ea::Index, Ea::AbsW, Ea::AbsL};
constexpr size_t kSourceCount = std::size(kSources);
constexpr size_t kDestinationCount = std::size(kDestinations);

// Memory forms run on a fast path first.
template <AluOp Op, int Size, Ea E>
constexpr OpHandler registerFormHandler() {
    if constexpr (eaIsMemory(E))
        return threaded<&toDataRegisterFast<Op, Size, E>, &toDataRegister<Op, Size, E>>();
    else
        return threaded<&toDataRegister<Op, Size, E>>();
}
template <AluOp Op, int Size, Ea E>
constexpr OpHandler operandFormHandler() {
    if constexpr (eaIsMemory(E))
        return threaded<&toOperandFast<Op, Size, E>, &toOperand<Op, Size, E>>();
    else
        return threaded<&toOperand<Op, Size, E>>();
}
template <AddrOp Op, int Size, Ea E>
constexpr OpHandler addressFormHandler() {
    if constexpr (eaIsMemory(E))
        return threaded<&toAddressRegisterFast<Op, Size, E>, &toAddressRegister<Op, Size, E>>();
    else
        return threaded<&toAddressRegister<Op, Size, E>>();
}

template <size_t... I>
constexpr auto buildRegisterForms(std::index_sequence<I...>) {
    return std::array<OpHandler, sizeof...(I)>{
        registerFormHandler<kRegisterOps[I / (3 * kSourceCount)], kSizes[(I / kSourceCount) % 3],
                            kSources[I % kSourceCount]>()...};
}
template <size_t... I>
constexpr auto buildOperandForms(std::index_sequence<I...>) {
    return std::array<OpHandler, sizeof...(I)>{
        operandFormHandler<kOperandOps[I / (3 * kDestinationCount)], kSizes[(I / kDestinationCount) % 3],
                           kDestinations[I % kDestinationCount]>()...};
}
template <size_t... I>
constexpr auto buildAddressForms(std::index_sequence<I...>) {
    return std::array<OpHandler, sizeof...(I)>{
        addressFormHandler<kAddrOps[I / (2 * kSourceCount)], 2 << ((I / kSourceCount) % 2),
                           kSources[I % kSourceCount]>()...};
}

constexpr auto kRegisterForms = buildRegisterForms(std::make_index_sequence<3 * 3 * kSourceCount>{});
constexpr auto kOperandForms = buildOperandForms(std::make_index_sequence<3 * 3 * kDestinationCount>{});
constexpr auto kAddressForms = buildAddressForms(std::make_index_sequence<2 * 2 * kSourceCount>{});
constexpr OpHandler kCompareMemory[] = {threaded<&compareMemory<1>>(), threaded<&compareMemory<2>>(), threaded<&compareMemory<4>>()};

template <size_t N>
constexpr size_t indexOf(const Ea (&forms)[N], Ea e) {
    for (size_t i = 0; i < N; ++i)
        if (forms[i] == e)
            return i;
    return 0;
}

} // namespace

OpHandler resolveAluLinesBD(uint16_t op) {
    const unsigned line = op >> 12, opmode = (op >> 6) & 7, mode = (op >> 3) & 7;
    const Ea form = eaForm(op & 0x3F);
    const size_t lineIndex = line == 0xB ? 0 : line == 0xC ? 1 : 2;
    if (opmode == 3 || opmode == 7) // CMPA, ADDA
        return kAddressForms[((line == 0xD) * 2 + (opmode == 7)) * kSourceCount + indexOf(kSources, form)];
    if (opmode < 3)
        return kRegisterForms[(lineIndex * 3 + opmode) * kSourceCount + indexOf(kSources, form)];
    const size_t size = opmode - 4;
    if (line == 0xB && mode == 1)
        return kCompareMemory[size];
    if (line == 0xD && mode <= 1)
        return resolveExtendedAdd(op);
    return kOperandForms[(lineIndex * 3 + size) * kDestinationCount + indexOf(kDestinations, form)];
}

} // namespace korvo
