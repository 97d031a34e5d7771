// MOVE.B, MOVE.W and MOVE.L: one handler per size, source form and
// destination form, charged per access on the 4-cycle grid. MOVEA.W and
// MOVEA.L: one handler per size and source form, read first and rounded.
// Register fields come from the opcode at run time. MOVE.B from an address
// register is served and moves its low byte.
#include <array>
#include <utility>
#include "cpu/ea.h"
#include "cpu/fast_path.h"
#include "cpu/ops/families.h"

namespace korvo {

namespace {

// A source whose first step after the opcode is internal (the predecrement,
// the index addition) can spend the idle half slot the instruction before
// it left.
constexpr bool usesCredit(Ea src) { return eaHasInternalStep(src); }

// What a side charges before its access: 4 per extension word and 4 for an
// internal step (the index addition, and the predecrement of a source only).
constexpr int sourceLead(Ea src, int size) { return 4 * (eaExtensionWords(src, size) + usesCredit(src)); }
constexpr int destinationLead(Ea dst, int size) { return 4 * (eaExtensionWords(dst, size) + eaIsIndexed(dst)); }

// The 68000's count: everything charged, less the 2 cycles by which each
// internal step is rounded up to a bus slot.
constexpr int nominalCount(Ea src, Ea dst, int size) {
    const int source = sourceLead(src, size) + (eaIsMemory(src) ? accessCycles(size) : 0);
    const int destination = dst == Ea::Dn ? 0 : destinationLead(dst, size) + accessCycles(size);
    return 4 + source + destination - 2 * (usesCredit(src) + eaIsIndexed(dst));
}

template <int Size, Ea Src, Ea Dst>
Cont moveData(Slice& s) {
    using T = SizeT<Size>;
    const RegisterField srcReg = lowRegister(s);
    const RegisterField dstReg = highRegister(s);
    // The credit is spent here and cleared with the count at the end.
    if constexpr (usesCredit(Src))
        s.cyclesLeft += cpu.pairingCredit;
    s.cyclesLeft -= 4; // the opcode word

    uint32_t value;
    if constexpr (Src == Ea::Dn) {
        value = static_cast<T>(dataRegister(srcReg));
    } else if constexpr (Src == Ea::An) {
        value = static_cast<T>(addressRegister(srcReg));
    } else if constexpr (Src == Ea::Imm) {
        value = fetchImmediate<Size>(s);
        s.cyclesLeft -= sourceLead(Src, Size);
    } else {
        const uint32_t address = eaAddress<Src, Size>(s, srcReg);
        s.cyclesLeft -= sourceLead(Src, Size);
        value = readMemory<Size>(s, address);
        s.cyclesLeft -= accessCycles(Size);
        finishAddress<Src, Size>(srcReg, address);
    }
    setLogicFlags<T>(s, static_cast<T>(value));

    if constexpr (Dst == Ea::Dn) {
        setDataRegister<Size>(dstReg, value);
    } else {
        if constexpr (eaHasExtension(Dst) && eaIsMemory(Src)) {
            // After a faulting source read the PC stands at the exception
            // handler: taking its first words as our extension words would
            // start the handler in the middle of itself. Stop here.
            if (cpu.accessFaulted) [[unlikely]] {
                s.cyclesLeft -= destinationLead(Dst, Size) + accessCycles(Size);
                recordCountClearingCredit(nominalCount(Src, Dst, Size));
                return Cont::cpuDispatchTail;
            }
        }
        // After a faulting source read, a destination A7 is formed from the
        // exception's stack pointer: its step is dropped. Only a memory
        // source can have faulted (every instruction starts with no fault).
        const bool formedAfterFault = eaIsMemory(Src) && cpu.accessFaulted;
        const uint32_t address = eaAddress<Dst, Size>(s, dstReg);
        s.cyclesLeft -= destinationLead(Dst, Size);
        // (A7) and (A7)+ formed after a faulting source read point at the
        // frame just stacked: the access layer drops a store that lands in it.
        writeMemory<Size>(s, address, value);
        s.cyclesLeft -= accessCycles(Size);
        finishAddress<Dst, Size>(dstReg, address, formedAfterFault);
        // The next instruction is fetched wholly from memory, so a write into
        // it takes effect at once.
        if constexpr (Dst == Ea::AbsL && eaIsMemory(Src))
            dropCapture();
    }
    recordCountClearingCredit(nominalCount(Src, Dst, Size));
    return Cont::cpuDispatchTail;
}

// MOVE on the fast path (cpu/fast_path.h): both operands in their fast
// ranges and the destination clear of the next instruction's words; else
// moveData from the start. The source's register steps before the
// destination's address is formed, which may use that register; it steps
// back when the destination leaves the fast path.
template <int Size, Ea Src, Ea Dst>
Cont moveFast(Slice& s) {
    using T = SizeT<Size>;
    const RegisterField srcReg = lowRegister(s);
    const RegisterField dstReg = highRegister(s);
    Slice t = s;
    uint32_t value;
    uint32_t address = 0;
    if constexpr (Src == Ea::Dn) {
        value = static_cast<T>(dataRegister(srcReg));
    } else if constexpr (Src == Ea::An) {
        value = static_cast<T>(addressRegister(srcReg));
    } else if constexpr (Src == Ea::Imm) {
        value = fetchImmediate<Size>(t);
    } else {
        address = eaAddress<Src, Size>(t, srcReg);
        const uint8_t* p;
        if (!fastOperand<Size, false>(address, p)) [[unlikely]]
            return Cont::cpuGeneralPath;
        value = loadOperand<Size>(p);
    }
    if constexpr (Dst == Ea::Dn) {
        stepOnFastPath<Src, Size>(srcReg, address);
        setDataRegister<Size>(dstReg, value);
    } else {
        const uint32_t before = addressRegister(srcReg);
        stepOnFastPath<Src, Size>(srcReg, address);
        address = eaAddress<Dst, Size>(t, dstReg);
        uint8_t* p;
        if (!fastOperand<Size, true>(address, p) || touchesCapture(t, p, Size)) [[unlikely]] {
            if constexpr (Src == Ea::PostInc || Src == Ea::PreDec)
                addressRegister(srcReg) = before;
            return Cont::cpuGeneralPath;
        }
        cpu.prefetchPtr = t.hostPC;
        storeOperand<Size>(p, value);
        stepOnFastPath<Dst, Size>(dstReg, address);
    }
    if constexpr (eaIsMemory(Src) || Dst != Ea::Dn)
        cpu.accessAddress = address;
    setLogicFlags<T>(t, static_cast<T>(value));
    if constexpr (usesCredit(Src))
        t.cyclesLeft += cpu.pairingCredit;
    t.cyclesLeft -= 4 + sourceLead(Src, Size) + (eaIsMemory(Src) ? accessCycles(Size) : 0) +
                   (Dst == Ea::Dn ? 0 : destinationLead(Dst, Size) + accessCycles(Size));
    recordCountClearingCredit(nominalCount(Src, Dst, Size));
    s = t;
    return Cont::cpuDispatchTail;
}

// The MOVE of a form: on the fast path when it touches memory, but for a
// memory source into abs.L, which also drops the capture.
template <int Size, Ea Src, Ea Dst>
constexpr OpHandler moveHandler() {
    if constexpr ((eaIsMemory(Src) || Dst != Ea::Dn) && !(Dst == Ea::AbsL && eaIsMemory(Src)))
        return threaded<&moveFast<Size, Src, Dst>, &moveData<Size, Src, Dst>>();
    else
        return threaded<&moveData<Size, Src, Dst>>();
}

// MOVEA: the read comes first, at the instruction's start; the count is
// charged after it and rounded. The flags stay.
template <int Size, Ea Src>
Cont moveAddress(Slice& s) {
    const RegisterField srcReg = lowRegister(s);
    const RegisterField dstReg = highRegister(s);
    uint32_t value;
    if constexpr (Src == Ea::Dn) {
        value = dataRegister(srcReg);
    } else if constexpr (Src == Ea::An) {
        value = addressRegister(srcReg);
    } else if constexpr (Src == Ea::Imm && Size == 2) {
        value = fetchMemoryWord(s); // the word immediate ignores the capture
    } else if constexpr (Src == Ea::Imm) {
        value = fetchImmediate<Size>(s);
    } else {
        const uint32_t address = eaAddress<Src, Size>(s, srcReg);
        value = readMemory<Size>(s, address);
        finishAddress<Src, Size>(srcReg, address);
    }
    if constexpr (Size == 2)
        value = signExtendWord(value & 0xFFFF);
    // A failed read's value never becomes the stack pointer: A7 stays at the
    // frame the exception built.
    if constexpr (eaIsMemory(Src)) {
        if (dstReg.isSeven() && cpu.accessFaulted) [[unlikely]]
            return endRounded(s, 4 + eaTime<Src, Size>());
    }
    addressRegister(dstReg) = value;
    return endRounded(s, 4 + eaTime<Src, Size>());
}

template <int Size, Ea Src>
Cont moveAddressFast(Slice& s) {
    return fastReadOperand<Src, Size>(s, lowRegister(s), [](Slice& t, uint32_t value) {
        addressRegister(highRegister(t)) = Size == 2 ? signExtendWord(value) : value;
        endRounded(t, 4 + eaTime<Src, Size>());
    });
}

template <int Size, Ea Src>
constexpr OpHandler moveAddressHandler() {
    if constexpr (eaIsMemory(Src))
        return threaded<&moveAddressFast<Size, Src>, &moveAddress<Size, Src>>();
    else
        return threaded<&moveAddress<Size, Src>>();
}

constexpr Ea kSources[] = {Ea::Dn, Ea::An, Ea::Ind, Ea::PostInc, Ea::PreDec, Ea::Disp,
                           Ea::Index, Ea::AbsW, Ea::AbsL, Ea::PcDisp, Ea::PcIndex, Ea::Imm};
constexpr Ea kDestinations[] = {Ea::Dn, Ea::Ind, Ea::PostInc, Ea::PreDec,
                                Ea::Disp, Ea::Index, Ea::AbsW, Ea::AbsL};
constexpr size_t kSourceCount = std::size(kSources);
constexpr size_t kDestinationCount = std::size(kDestinations);

template <int Size, size_t... I>
constexpr auto buildMoveHandlers(std::index_sequence<I...>) {
    return std::array<OpHandler, sizeof...(I)>{
        moveHandler<Size, kSources[I / kDestinationCount], kDestinations[I % kDestinationCount]>()...};
}

template <int Size, size_t... I>
constexpr auto buildMoveaHandlers(std::index_sequence<I...>) {
    return std::array<OpHandler, sizeof...(I)>{moveAddressHandler<Size, kSources[I]>()...};
}

template <int Size>
constexpr auto kMoveHandlers = buildMoveHandlers<Size>(std::make_index_sequence<kSourceCount * kDestinationCount>{});
template <int Size>
constexpr auto kMoveaHandlers = buildMoveaHandlers<Size>(std::make_index_sequence<kSourceCount>{});

template <size_t N>
constexpr size_t indexOf(const Ea (&forms)[N], Ea e) {
    for (size_t i = 0; i < N; ++i)
        if (forms[i] == e)
            return i;
    return N;
}

// The table routes only served opcodes here: a valid source form and a
// destination that the size allows (An only for word and long).
template <int Size>
OpHandler resolveMove(uint16_t op) {
    const size_t src = indexOf(kSources, eaForm(op & 0x3F));
    const Ea dst = eaForm(((op >> 3) & 0x38) | ((op >> 9) & 7));
    if constexpr (Size != 1) {
        if (dst == Ea::An)
            return kMoveaHandlers<Size>[src];
    }
    return kMoveHandlers<Size>[src * kDestinationCount + indexOf(kDestinations, dst)];
}

} // namespace

OpHandler resolveMoveByte(uint16_t op) { return resolveMove<1>(op); }
OpHandler resolveMoveWord(uint16_t op) { return resolveMove<2>(op); }
OpHandler resolveMoveLong(uint16_t op) { return resolveMove<4>(op); }

} // namespace korvo
