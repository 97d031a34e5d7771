// OR and SUB in both directions, and SUBA: one handler per operation, size
// and form, the registers taken from the opcode. OR and SUB charge per
// access; SUBA charges its count after its read, rounded.
#include <array>
#include <utility>
#include "cpu/fast_path.h"
#include "cpu/ops/families.h"
#include "cpu/ops/line8_9.h"

namespace korvo {

using namespace line89;

namespace {

enum class AluOp : uint8_t { Or, Sub };

template <AluOp Op, int Size>
inline uint32_t operate(Slice& s, uint32_t dst, uint32_t src) {
    if constexpr (Op == AluOp::Or) {
        using T = SizeT<Size>;
        const T r = static_cast<T>(dst | src);
        setLogicFlags<T>(s, r);
        return r;
    } else {
        return subWithFlags<Size, true>(s, dst, src);
    }
}

// OR and SUB <ea>,Dn.
template <AluOp Op, Ea E, int Size>
Cont toRegister(Slice& s) {
    const RegisterField n = highRegister(s);
    uint32_t src;
    if constexpr (eaIsMemory(E)) {
        s.cyclesLeft -= chargeBeforeRead<E, Size>();
        if (!readSource<E, Size>(s, lowRegister(s), src)) [[unlikely]]
            return endAtFault();
        s.cyclesLeft -= accessCycles(Size);
    } else {
        readSource<E, Size>(s, lowRegister(s), src);
        s.cyclesLeft -= registerFormCharge<E, Size>();
    }
    setDataRegister<Size>(n, operate<Op, Size>(s, dataRegister(n), src));
    recordCount(registerFormCount<E, Size>());
    return Cont::cpuDispatchTail;
}

template <AluOp Op, Ea E, int Size>
Cont toRegisterFast(Slice& s) {
    return fastReadOperand<E, Size>(s, lowRegister(s), [](Slice& t, uint32_t src) {
        const RegisterField n = highRegister(t);
        setDataRegister<Size>(n, operate<Op, Size>(t, dataRegister(n), src));
        t.cyclesLeft -= chargeBeforeRead<E, Size>() + accessCycles(Size);
        recordCount(registerFormCount<E, Size>());
    });
}

// OR and SUB Dn,<ea>: read, operate, write back at one cycle time. The
// flags are in place before the write, so a fault in it stacks them.
// lastInstructionCycles is left to the instruction before.
template <AluOp Op, Ea E, int Size>
Cont toMemory(Slice& s) {
    const RegisterField reg = lowRegister(s);
    s.cyclesLeft -= chargeBeforeReadModifyWrite<E, Size>();
    const uint32_t address = operandAddress<E, Size>(s, reg);
    const uint32_t dst = readOperand<Size>(s, address);
    if (accessFailed()) [[unlikely]]
        return endAtFault();
    writeOperand<Size>(s, address, operate<Op, Size>(s, dst, dataRegister(highRegister(s))));
    if (accessFailed()) [[unlikely]]
        return endAtFault();
    stepAfterAccess<E, Size>(reg, address);
    return endPerAccess(s, accessCycles(Size));
}

template <AluOp Op, Ea E, int Size>
Cont toMemoryFast(Slice& s) {
    const RegisterField n = highRegister(s);
    const Cont c = fastModifyOperand<E, Size>(
        s, lowRegister(s), [n](Slice& t, uint32_t dst) { return operate<Op, Size>(t, dst, dataRegister(n)); });
    if (c != Cont::cpuDispatchTail)
        return c;
    s.cyclesLeft -= chargeBeforeReadModifyWrite<E, Size>();
    return endPerAccess(s, accessCycles(Size));
}

// SUBA's count: SUBA.W the effective-address time plus 8; SUBA.L plus 6,
// but 8 from d8(An,Xn) and from an immediate; 8 from a register.
template <Ea E, int Size>
constexpr int subaCount() {
    if constexpr (E == Ea::Dn || E == Ea::An)
        return 8;
    else if constexpr (Size == 2 || E == Ea::Index || E == Ea::Imm)
        return eaTime<E, Size>() + 8;
    else
        return eaTime<E, Size>() + 6;
}

// SUBA.W and SUBA.L <ea>,An: no flags. A step of the source register comes
// first, so SUBA (An)+,An subtracts from the stepped value.
template <Ea E, int Size>
Cont suba(Slice& s) {
    uint32_t src;
    if constexpr (E == Ea::Imm && Size == 2) {
        // The one immediate of these lines that ignores the capture.
        src = fetchMemoryWord(s);
    } else if (!readSource<E, Size>(s, lowRegister(s), src)) [[unlikely]] {
        return endAtFault();
    }
    if constexpr (Size == 2)
        src = signExtendWord(src);
    addressRegister(highRegister(s)) -= src;
    return endRounded(s, subaCount<E, Size>());
}

template <Ea E, int Size>
Cont subaFast(Slice& s) {
    return fastReadOperand<E, Size>(s, lowRegister(s), [](Slice& t, uint32_t src) {
        addressRegister(highRegister(t)) -= Size == 2 ? signExtendWord(src) : src;
        endRounded(t, subaCount<E, Size>());
    });
}

// Memory forms run on a fast path first.
template <AluOp Op, Ea E, int Size>
constexpr OpHandler toRegisterHandler() {
    if constexpr (eaIsMemory(E))
        return threaded<&toRegisterFast<Op, E, Size>, &toRegister<Op, E, Size>>();
    else
        return threaded<&toRegister<Op, E, Size>>();
}
template <Ea E, int Size>
constexpr OpHandler subaHandler() {
    if constexpr (eaIsMemory(E))
        return threaded<&subaFast<E, Size>, &suba<E, Size>>();
    else
        return threaded<&suba<E, Size>>();
}

// ---- handler tables ----

constexpr AluOp kOps[] = {AluOp::Or, AluOp::Sub};
constexpr int kSizes[] = {1, 2, 4};
// Every form of a source, in the order of Ea, so that eaForm indexes it.
constexpr Ea kSources[] = {Ea::Dn, Ea::An, Ea::Ind, Ea::PostInc, Ea::PreDec, Ea::Disp,
                           Ea::Index, Ea::AbsW, Ea::AbsL, Ea::PcDisp, Ea::PcIndex, Ea::Imm};
// The memory-alterable forms, Ea::Ind onwards.
constexpr Ea kDestinations[] = {Ea::Ind, Ea::PostInc, Ea::PreDec, Ea::Disp, Ea::Index, Ea::AbsW, Ea::AbsL};
constexpr size_t kSourceCount = std::size(kSources);
constexpr size_t kDestinationCount = std::size(kDestinations);

template <size_t... I>
constexpr auto buildToRegister(std::index_sequence<I...>) {
    return std::array<OpHandler, sizeof...(I)>{
        toRegisterHandler<kOps[I / (3 * kSourceCount)], kSources[I % kSourceCount], kSizes[(I / kSourceCount) % 3]>()...};
}

template <size_t... I>
constexpr auto buildToMemory(std::index_sequence<I...>) {
    return std::array<OpHandler, sizeof...(I)>{threaded<&toMemoryFast<kOps[I / (3 * kDestinationCount)],
                                                             kDestinations[I % kDestinationCount],
                                                             kSizes[(I / kDestinationCount) % 3]>,
                                                &toMemory<kOps[I / (3 * kDestinationCount)],
                                                          kDestinations[I % kDestinationCount],
                                                          kSizes[(I / kDestinationCount) % 3]>>()...};
}

template <size_t... I>
constexpr auto buildSuba(std::index_sequence<I...>) {
    return std::array<OpHandler, sizeof...(I)>{subaHandler<kSources[I % kSourceCount], 2 << (I / kSourceCount)>()...};
}

constexpr auto kToRegister = buildToRegister(std::make_index_sequence<2 * 3 * kSourceCount>{});
constexpr auto kToMemory = buildToMemory(std::make_index_sequence<2 * 3 * kDestinationCount>{});
constexpr auto kSuba = buildSuba(std::make_index_sequence<2 * kSourceCount>{});

} // namespace

// Lines 8 and 9 as the table routes them to the ALU family: opmode 0-2
// <ea>,Dn; 3 and 7 SUBA; 4-6 Dn,<ea>, or SUBX with mode 0 or 1.
OpHandler resolveAluLines8And9(uint16_t op) {
    const size_t line = (op >> 12) & 1; // 0: OR, 1: SUB
    const unsigned opmode = (op >> 6) & 7;
    const size_t form = static_cast<size_t>(eaForm(op & 0x3F));
    if (opmode == 3 || opmode == 7)
        return kSuba[(opmode == 7) * kSourceCount + form];
    if (opmode < 3)
        return kToRegister[(line * 3 + opmode) * kSourceCount + form];
    if (form <= static_cast<size_t>(Ea::An))
        return resolveSubx(op);
    return kToMemory[(line * 3 + opmode - 4) * kDestinationCount + form - static_cast<size_t>(Ea::Ind)];
}

} // namespace korvo
