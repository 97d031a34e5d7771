// MOVE.B: one handler per source form and destination form, charged per
// access on the 4-cycle grid. MOVE.B from an address register is served and
// moves its low byte.
#include <array>
#include <utility>
#include "cpu/ea.h"
#include "cpu/ops/families.h"

namespace korvo {

namespace {

// Cycles charged per side, an internal step (predecrement, index addition)
// counted as 4.
constexpr int sourceCharge(Ea e) {
    switch (e) {
    case Ea::Ind: case Ea::PostInc: case Ea::Imm: return 4;
    case Ea::PreDec: case Ea::Disp: case Ea::AbsW: case Ea::PcDisp: return 8;
    case Ea::Index: case Ea::PcIndex: case Ea::AbsL: return 12;
    default: return 0;
    }
}

constexpr int destinationCharge(Ea e) {
    switch (e) {
    case Ea::Ind: case Ea::PostInc: case Ea::PreDec: return 4;
    case Ea::Disp: case Ea::AbsW: return 8;
    case Ea::Index: case Ea::AbsL: return 12;
    default: return 0;
    }
}

constexpr bool isIndexed(Ea e) { return e == Ea::Index || e == Ea::PcIndex; }

// The 68000's count: the charge less the 2 cycles by which each internal
// step is rounded up to a bus slot.
constexpr int nominalCount(Ea src, Ea dst) {
    const int steps = (src == Ea::PreDec || isIndexed(src)) + isIndexed(dst);
    return 4 + sourceCharge(src) + destinationCharge(dst) - 2 * steps;
}

template <Ea Src, Ea Dst>
Cont moveByte(Slice& s) {
    const unsigned srcReg = s.opcode & 7;
    const unsigned dstReg = (s.opcode >> 9) & 7;
    // A source whose first step is internal can spend the idle half slot
    // that the instruction before it left.
    if constexpr (Src == Ea::PreDec || isIndexed(Src))
        s.cyclesLeft += cpu.pairingCredit;
    cpu.pairingCredit = 0;
    s.cyclesLeft -= 4; // the opcode word

    uint32_t value;
    if constexpr (Src == Ea::Dn) {
        value = cpu.d[srcReg] & 0xFF;
    } else if constexpr (Src == Ea::An) {
        value = cpu.a[srcReg] & 0xFF;
    } else if constexpr (Src == Ea::Imm) {
        value = fetchImmediate<1>(s);
        s.cyclesLeft -= 4;
    } else {
        const uint32_t address = eaAddress<Src, 1>(s, srcReg);
        s.cyclesLeft -= sourceCharge(Src) - 4; // extension words and internal step
        value = cpuReadByte(s, address);
        s.cyclesLeft -= 4;
        finishAddress<Src, 1>(srcReg, address);
    }
    setLogicFlags<uint8_t>(s, static_cast<uint8_t>(value));

    if constexpr (Dst == Ea::Dn) {
        setDataRegister<1>(dstReg, value);
    } else {
        if constexpr (eaHasExtension(Dst) && eaIsMemory(Src)) {
            // After a faulting source read the PC stands at the exception
            // handler: taking its first words as our extension words would
            // start the handler in the middle of itself. Stop here.
            if (cpu.accessFaulted) [[unlikely]] {
                s.cyclesLeft -= destinationCharge(Dst);
                cpu.lastInstructionCycles = nominalCount(Src, Dst);
                cpu.ioMarker = 0;
                return Cont::cpuDispatchTail;
            }
        }
        // After a faulting source read, a destination A7 is formed from the
        // exception's stack pointer: its step is dropped.
        const bool formedAfterFault = cpu.accessFaulted;
        const uint32_t address = eaAddress<Dst, 1>(s, dstReg);
        s.cyclesLeft -= destinationCharge(Dst) - 4;
        cpuWriteByteCapture(s, address, value);
        s.cyclesLeft -= 4;
        finishAddress<Dst, 1>(dstReg, address, formedAfterFault);
        // The next instruction is fetched wholly from memory, so a write into
        // it takes effect at once.
        if constexpr (Dst == Ea::AbsL && eaIsMemory(Src))
            cpu.prefetchPtr = nullptr;
    }
    cpu.lastInstructionCycles = nominalCount(Src, Dst);
    cpu.ioMarker = 0;
    return Cont::cpuDispatchTail;
}

constexpr Ea kSources[] = {Ea::Dn, Ea::An, Ea::Ind, Ea::PostInc, Ea::PreDec, Ea::Disp,
                           Ea::Index, Ea::AbsW, Ea::AbsL, Ea::PcDisp, Ea::PcIndex, Ea::Imm};
constexpr Ea kDestinations[] = {Ea::Dn, Ea::Ind, Ea::PostInc, Ea::PreDec,
                                Ea::Disp, Ea::Index, Ea::AbsW, Ea::AbsL};

template <size_t... I>
constexpr auto buildHandlers(std::index_sequence<I...>) {
    return std::array<OpHandler, sizeof...(I)>{
        &moveByte<kSources[I / std::size(kDestinations)], kDestinations[I % std::size(kDestinations)]>...};
}

constexpr auto kHandlers = buildHandlers(std::make_index_sequence<std::size(kSources) * std::size(kDestinations)>{});

template <size_t N>
constexpr size_t indexOf(const Ea (&forms)[N], Ea e) {
    for (size_t i = 0; i < N; ++i)
        if (forms[i] == e)
            return i;
    return N;
}

} // namespace

OpHandler resolveMoveByte(uint16_t op) {
    const Ea src = eaForm(op & 0x3F);
    const Ea dst = eaForm(((op >> 3) & 0x38) | ((op >> 9) & 7));
    return kHandlers[indexOf(kSources, src) * std::size(kDestinations) + indexOf(kDestinations, dst)];
}

} // namespace korvo
