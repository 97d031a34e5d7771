// SUBX and SBCD, Dy,Dx and -(Ay),-(Ax): the steps of a multi-precision
// subtraction. X is the borrow in and out, and Z is only ever cleared, so
// after a chain it is set only when it was before and every step gave zero.
// All accesses come first, the count after them, rounded.
#include "cpu/ops/bcd.h"
#include "cpu/ops/families.h"
#include "cpu/ops/line8_9.h"

namespace korvo {

using namespace line89;

namespace {

// dst - src - X at the size. The borrow is worked out in 64 bits, where
// src + X cannot wrap.
template <int Size>
inline uint32_t subtractExtended(Slice& s, uint32_t dst, uint32_t src) {
    constexpr uint32_t m = SizeTraits<Size>::mask;
    dst &= m;
    src &= m;
    const uint32_t x = extendBit();
    const uint32_t r = (dst - src - x) & m;
    const bool c = uint64_t{src} + x > dst;
    const uint32_t keepZ = r == 0 ? (s.flags & kFlagZ) : 0;
    s.flags = workingFlags((topBit<Size>(r) ? kFlagN : 0) | keepZ | (c ? kFlagC : 0), topBit<Size>((src ^ dst) & (r ^ dst)));
    cpu.extend = c;
    return r;
}

enum class ExtendOp : uint8_t { Subx, Sbcd };

template <ExtendOp Op, int Size>
inline uint32_t operate(Slice& s, uint32_t dst, uint32_t src) {
    if constexpr (Op == ExtendOp::Sbcd)
        return decimalSubtract(s, dst, src);
    else
        return subtractExtended<Size>(s, dst, src);
}

template <ExtendOp Op, int Size, bool Memory>
constexpr int extendCount() {
    if constexpr (Memory)
        return Size == 4 ? 30 : 18;
    else if constexpr (Op == ExtendOp::Sbcd)
        return 6;
    else
        return Size == 4 ? 8 : 4;
}

// Memory form: Ay is stepped and read, then Ax, as it stands after that,
// stepped and read; with x = y the two steps add up.
template <ExtendOp Op, int Size, bool Memory>
Cont extendOp(Slice& s) {
    const RegisterField x = highRegister(s), y = lowRegister(s);
    if constexpr (Memory) {
        const uint32_t src = readOperand<Size>(s, operandAddress<Ea::PreDec, Size>(s, y));
        if (accessFailed()) [[unlikely]]
            return endAtFault();
        const uint32_t address = operandAddress<Ea::PreDec, Size>(s, x);
        const uint32_t dst = readOperand<Size>(s, address);
        if (accessFailed()) [[unlikely]]
            return endAtFault();
        writeOperand<Size>(s, address, operate<Op, Size>(s, dst, src));
        if (accessFailed()) [[unlikely]]
            return endAtFault();
    } else {
        setDataRegister<Size>(x, operate<Op, Size>(s, dataRegister(x), dataRegister(y)));
    }
    return endRounded(s, extendCount<Op, Size, Memory>());
}

constexpr OpHandler kSubx[2][3] = {
    {threaded<&extendOp<ExtendOp::Subx, 1, false>>(), threaded<&extendOp<ExtendOp::Subx, 2, false>>(), threaded<&extendOp<ExtendOp::Subx, 4, false>>()},
    {threaded<&extendOp<ExtendOp::Subx, 1, true>>(), threaded<&extendOp<ExtendOp::Subx, 2, true>>(), threaded<&extendOp<ExtendOp::Subx, 4, true>>()},
};

constexpr OpHandler kSbcd[2] = {threaded<&extendOp<ExtendOp::Sbcd, 1, false>>(), threaded<&extendOp<ExtendOp::Sbcd, 1, true>>()};

} // namespace

// Bit 3: the memory form; bits 7-6: the size.
OpHandler line89::resolveSubx(uint16_t op) { return kSubx[(op >> 3) & 1][(op >> 6) & 3]; }

OpHandler resolveSbcd(uint16_t op) { return kSbcd[(op >> 3) & 1]; }

} // namespace korvo
