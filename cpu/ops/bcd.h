// The decimal steps of NBCD, SBCD and ABCD: two packed-decimal digits per
// byte, X as the borrow or carry in, the decimal borrow or carry out in C
// and X. Z is only ever cleared, so a chain over a multi-byte number leaves
// it set only when every byte of the result is 0; N follows bit 7 and V is
// always 0 (the 68000 leaves both undefined).
#pragma once
#include "cpu/core.h"

namespace korvo {

inline void setDecimalFlags(Slice& s, uint32_t r, bool carry) {
    const uint32_t keepZ = r == 0 ? (s.flags & kFlagZ) : 0;
    s.flags = workingFlags((r & 0x80 ? kFlagN : 0) | keepZ | (carry ? kFlagC : 0), 0);
    cpu.extend = carry;
}

// d - s - X. The corrections look at the binary difference before either is
// applied, which only matters for bytes that are not packed decimal.
inline uint32_t decimalSubtract(Slice& s, uint32_t d, uint32_t src) {
    d &= 0xFF;
    src &= 0xFF;
    const uint32_t x = extendBit();
    const uint32_t r0 = (d - src - x) & 0xFF;
    const bool borrow = d < src + x;
    const bool halfBorrow = (d & 0x0F) < (src & 0x0F) + x;
    uint32_t r = r0;
    bool carry = false;
    if ((r0 & 0x0F) > 9 || halfBorrow) {
        r = (r - 6) & 0xFF;
        carry = borrow || r0 < 6;
    }
    if (r0 > 0x99 || borrow) {
        r = (r - 0x60) & 0xFF;
        carry = true;
    }
    setDecimalFlags(s, r, carry);
    return r;
}

// d + s + X. The high-digit test looks at the binary sum before the
// low-digit adjustment.
inline uint32_t decimalAdd(Slice& s, uint32_t d, uint32_t src) {
    d &= 0xFF;
    src &= 0xFF;
    const uint32_t x = extendBit();
    const uint32_t sum = d + src + x;
    const bool halfCarry = (d & 0x0F) + (src & 0x0F) + x > 15;
    const uint32_t r0 = sum & 0xFF;
    uint32_t r = r0;
    if ((r & 0x0F) > 9 || halfCarry)
        r = (r + 6) & 0xFF;
    const bool carry = r0 > 0x99 || sum > 0xFF;
    if (carry)
        r = (r + 0x60) & 0xFF;
    setDecimalFlags(s, r, carry);
    return r;
}

} // namespace korvo
