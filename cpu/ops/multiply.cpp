// MULU and MULS: 16 x 16 bits into the whole data register. The count
// depends on the source word's bits; it is rounded up to the grid before it
// is charged, and neither a count nor a pairing credit is left behind.
#include <array>
#include <utility>
#include "cpu/bits.h"
#include "cpu/fast_path.h"
#include "cpu/ops/families.h"
#include "cpu/ops/lines_b_to_d.h"

namespace korvo {

namespace {

using namespace linesbd;

// The product of the source word and the destination's low word, its count
// charged rounded.
template <bool Signed, Ea E>
inline void multiplyBy(Slice& s, RegisterField dr, uint32_t src) {
    // MULU: one step per 1 bit; MULS: one per change between neighbouring
    // bits, reading a 0 below bit 0.
    const int n = bitsInWord(Signed ? (src ^ (src << 1)) & 0xFFFF : src);
    chargeRounded(s, (38 + 2 * n + eaTime<E, 2>() + 3) & ~3);
    const uint32_t f = dataRegister(dr) & 0xFFFF;
    uint32_t product;
    if constexpr (Signed)
        product = static_cast<uint32_t>(int32_t{static_cast<int16_t>(src)} * static_cast<int16_t>(f));
    else
        product = src * f;
    dataRegister(dr) = product;
    setLogicFlags<uint32_t>(s, product);
    recordCountClearingCredit(0);
}

template <bool Signed, Ea E>
Cont multiply(Slice& s) {
    const RegisterField dr = highRegister(s);
    multiplyBy<Signed, E>(s, dr, sourceOperand<E, 2>(s, lowRegister(s)) & 0xFFFF);
    return Cont::cpuDispatchTail;
}

template <bool Signed, Ea E>
Cont multiplyFast(Slice& s) {
    return fastReadOperand<E, 2>(s, lowRegister(s),
                                 [](Slice& t, uint32_t src) { multiplyBy<Signed, E>(t, highRegister(t), src); });
}

// Memory forms run on a fast path first.
template <bool Signed, Ea E>
constexpr OpHandler multiplyHandler() {
    if constexpr (eaIsMemory(E))
        return threaded<&multiplyFast<Signed, E>, &multiply<Signed, E>>();
    else
        return threaded<&multiply<Signed, E>>();
}

constexpr Ea kSources[] = {Ea::Dn, Ea::Ind, Ea::PostInc, Ea::PreDec, Ea::Disp, Ea::Index,
                           Ea::AbsW, Ea::AbsL, Ea::PcDisp, Ea::PcIndex, Ea::Imm};

template <bool Signed, size_t... I>
constexpr auto buildHandlers(std::index_sequence<I...>) {
    return std::array<OpHandler, sizeof...(I)>{multiplyHandler<Signed, kSources[I]>()...};
}

constexpr auto kMulu = buildHandlers<false>(std::make_index_sequence<std::size(kSources)>{});
constexpr auto kMuls = buildHandlers<true>(std::make_index_sequence<std::size(kSources)>{});

} // namespace

OpHandler resolveMultiply(uint16_t op) {
    const Ea form = eaForm(op & 0x3F);
    size_t i = 0;
    while (i + 1 < std::size(kSources) && kSources[i] != form)
        ++i;
    return (op & 0x0100) ? kMuls[i] : kMulu[i];
}

} // namespace korvo
