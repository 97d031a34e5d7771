// The core's decimal subtraction step, which SBCD and NBCD share: the
// binary difference, a low-digit correction when the low digit is above 9 or
// borrowed, and a high-digit correction when the uncorrected difference is
// above 0x99 or borrowed. For packed-decimal bytes it is the decimal
// difference; for other bytes it is whatever these steps give, which is not
// always what the 68000 gives.
#pragma once
#include <cstdint>

namespace korvo::conformance {

struct DecimalResult {
    uint8_t value;
    bool borrow; // C and X
};

inline DecimalResult decimalSubtract(uint8_t d, uint8_t s, bool x) {
    const unsigned in = x ? 1 : 0;
    const uint8_t r0 = static_cast<uint8_t>(d - s - in);
    const bool borrow = d < s + in;
    const bool lowBorrow = (d & 0x0F) < (s & 0x0F) + in;
    uint8_t r = r0;
    bool c = false;
    if ((r0 & 0x0F) > 9 || lowBorrow) {
        r = static_cast<uint8_t>(r - 6);
        c = borrow || r0 < 6;
    }
    if (r0 > 0x99 || borrow) {
        r = static_cast<uint8_t>(r - 0x60);
        c = true;
    }
    return {r, c};
}

// The condition codes after the step, from those before it: X and C the
// borrow, N bit 7, V 0, Z cleared by a result that is not 0 and kept by 0.
inline uint32_t decimalFlags(uint32_t sr, DecimalResult r) {
    uint32_t ccr = sr & 0x04;
    if (r.value)
        ccr = 0;
    if (r.borrow)
        ccr |= 0x11;
    if (r.value & 0x80)
        ccr |= 0x08;
    return (sr & ~0x1Fu) | ccr;
}

} // namespace korvo::conformance
