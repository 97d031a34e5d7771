// ADDX and ABCD: destination + source + X, on two data registers or on two
// predecremented memory operands. Z is only ever cleared, so a chain over a
// multi-precision number ends with Z set only when every part was zero.
#include "cpu/ops/bcd.h"
#include "cpu/ops/families.h"
#include "cpu/ops/lines_b_to_d.h"

namespace korvo {

namespace {

// dst + src + X at the size: N V C, X = C, Z kept when the result is 0.
template <int Size>
inline uint32_t addExtendedWithFlags(Slice& s, uint32_t dst, uint32_t src) {
    constexpr uint32_t m = SizeTraits<Size>::mask;
    dst &= m;
    src &= m;
    const uint64_t sum = uint64_t{dst} + src + extendBit();
    const uint32_t r = static_cast<uint32_t>(sum) & m;
    const bool c = sum > m;
    const uint32_t keepZ = r == 0 ? (s.flags & kFlagZ) : 0;
    s.flags = workingFlags((topBit<Size>(r) ? kFlagN : 0) | keepZ | (c ? kFlagC : 0), topBit<Size>((src ^ r) & (dst ^ r)));
    cpu.extend = c;
    return r;
}

template <bool Decimal, int Size>
inline uint32_t addWithExtend(Slice& s, uint32_t dst, uint32_t src) {
    if constexpr (Decimal)
        return decimalAdd(s, dst, src);
    else
        return addExtendedWithFlags<Size>(s, dst, src);
}

template <bool Decimal, int Size, bool Memory>
constexpr int extendedAddCount() {
    if constexpr (Decimal)
        return Memory ? 18 : 6;
    else if constexpr (Memory)
        return Size == 4 ? 30 : 18;
    else
        return Size == 4 ? 8 : 4;
}

// Rounded charging: all accesses at the instruction's start time.
template <bool Decimal, int Size, bool Memory>
Cont extendedAdd(Slice& s) {
    const RegisterField x = highRegister(s);
    const RegisterField y = lowRegister(s);
    if constexpr (!Memory) {
        setDataRegister<Size>(x, addWithExtend<Decimal, Size>(s, dataRegister(x), dataRegister(y)));
    } else {
        const uint32_t srcAddress = addressRegister(y) - addressStep<Size>(y);
        const uint32_t src = readMemory<Size>(s, srcAddress);
        finishAddress<Ea::PreDec, Size>(y, srcAddress);
        // Ax is read after Ay is stored: with x = y the destination lies
        // right below the source.
        const bool formedAfterFault = cpu.accessFaulted;
        const uint32_t dstAddress = addressRegister(x) - addressStep<Size>(x);
        const uint32_t dst = readMemory<Size>(s, dstAddress);
        writeMemory<Size>(s, dstAddress, addWithExtend<Decimal, Size>(s, dst, src));
        finishAddress<Ea::PreDec, Size>(x, dstAddress, formedAfterFault);
    }
    return endRounded(s, extendedAddCount<Decimal, Size, Memory>());
}

constexpr OpHandler kAddx[3][2] = {
    {threaded<&extendedAdd<false, 1, false>>(), threaded<&extendedAdd<false, 1, true>>()},
    {threaded<&extendedAdd<false, 2, false>>(), threaded<&extendedAdd<false, 2, true>>()},
    {threaded<&extendedAdd<false, 4, false>>(), threaded<&extendedAdd<false, 4, true>>()},
};
constexpr OpHandler kAbcd[2] = {threaded<&extendedAdd<true, 1, false>>(), threaded<&extendedAdd<true, 1, true>>()};

} // namespace

OpHandler resolveExtendedAdd(uint16_t op) {
    const bool memory = op & 0x0008;
    if ((op >> 12) == 0xC)
        return kAbcd[memory];
    return kAddx[((op >> 6) & 7) - 4][memory];
}

} // namespace korvo
