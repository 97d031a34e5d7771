// DIVU and DIVS: 32 bits by the 16-bit source, remainder to the high word
// and quotient to the low word. The counts are fixed per source form and
// exit (completed or overflow alike, or the zero divide), charged after all
// accesses and rounded.
#include <array>
#include <utility>
#include "cpu/ops/families.h"
#include "cpu/ops/line8_9.h"

namespace korvo {

using namespace line89;

namespace {

template <bool Signed, Ea E>
Cont divide(Slice& s) {
    constexpr int ea = eaTime<E, 2>();
    uint32_t divisor;
    if (!readSource<E, 2>(s, lowRegister(s), divisor)) [[unlikely]]
        return endAtFault();
    divisor &= 0xFFFF;
    if (divisor == 0) [[unlikely]] {
        // The next instruction's address is stacked, with the flags as the
        // instruction found them. The count is charged after the entry also
        // when a bus error at its stacking took over: that is no operand
        // access, so the fault rule does not end the division there.
        cpuException(s, 5);
        return endRounded(s, 38 + ea);
    }
    const RegisterField n = highRegister(s);
    const uint32_t dividend = dataRegister(n);
    uint32_t quotient, remainder;
    bool overflow;
    if constexpr (Signed) {
        // In 64 bits, where 0x80000000 / -1 is an ordinary overflow.
        const int64_t a = static_cast<int32_t>(dividend);
        const int64_t b = static_cast<int16_t>(divisor);
        const int64_t q = a / b;
        overflow = q < -0x8000 || q > 0x7FFF;
        quotient = static_cast<uint32_t>(q);
        remainder = static_cast<uint32_t>(a % b);
    } else {
        quotient = dividend / divisor;
        remainder = dividend % divisor;
        overflow = quotient > 0xFFFF;
    }
    if (overflow) {
        s.flags = kFlagV;
    } else {
        dataRegister(n) = (remainder << 16) | (quotient & 0xFFFF);
        setLogicFlags<uint16_t>(s, static_cast<uint16_t>(quotient));
    }
    return endRounded(s, (Signed ? 150 : 133) + ea);
}

// The data forms, all but An.
constexpr Ea kForms[] = {Ea::Dn, Ea::Ind, Ea::PostInc, Ea::PreDec, Ea::Disp, Ea::Index,
                         Ea::AbsW, Ea::AbsL, Ea::PcDisp, Ea::PcIndex, Ea::Imm};
constexpr size_t kFormCount = std::size(kForms);

template <size_t... I>
constexpr auto buildHandlers(std::index_sequence<I...>) {
    return std::array<OpHandler, sizeof...(I)>{threaded<&divide<(I >= kFormCount), kForms[I % kFormCount]>>()...};
}

constexpr auto kHandlers = buildHandlers(std::make_index_sequence<2 * kFormCount>{});

} // namespace

// Opmode 3 DIVU, 7 DIVS; An is never routed here.
OpHandler resolveDivide(uint16_t op) {
    const size_t form = static_cast<size_t>(eaForm(op & 0x3F));
    return kHandlers[((op >> 8) & 1) * kFormCount + form - (form > static_cast<size_t>(Ea::An))];
}

} // namespace korvo
