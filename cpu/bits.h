// Bits set in a 16-bit word, for MULU/MULS's count and MOVEM's register
// list: the target has no population-count instruction to rely on, and the
// library call it would get instead costs more than the instruction it
// serves.
#pragma once
#include <array>
#include <cstdint>

namespace korvo {

// By parallel sums, for constants and the table below.
constexpr int bitsSet16(uint32_t v) {
    v = v - ((v >> 1) & 0x5555);
    v = (v & 0x3333) + ((v >> 2) & 0x3333);
    v = (v + (v >> 4)) & 0x0F0F;
    return static_cast<int>((v + (v >> 8)) & 0x1F);
}
static_assert(bitsSet16(0) == 0 && bitsSet16(0xFFFF) == 16 && bitsSet16(0x5555) == 8 && bitsSet16(0x8001) == 2);

inline constexpr std::array<uint8_t, 256> kBitsInByte = [] {
    std::array<uint8_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i)
        t[i] = static_cast<uint8_t>(bitsSet16(i));
    return t;
}();

// At run time: two lookups of a byte table.
inline int bitsInWord(uint32_t v) { return kBitsInByte[v & 0xFF] + kBitsInByte[(v >> 8) & 0xFF]; }

// A byte with its bits in reverse order.
inline constexpr std::array<uint8_t, 256> kReversedByte = [] {
    std::array<uint8_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = 0;
        for (int b = 0; b < 8; ++b)
            r |= ((i >> b) & 1) << (7 - b);
        t[i] = static_cast<uint8_t>(r);
    }
    return t;
}();
static_assert(kReversedByte[0x01] == 0x80 && kReversedByte[0xC4] == 0x23);

// The low 16 bits of v in reverse order: bit i moves to bit 15 - i.
inline uint32_t reversedWord(uint32_t v) {
    return (uint32_t{kReversedByte[v & 0xFF]} << 8) | kReversedByte[(v >> 8) & 0xFF];
}

} // namespace korvo
