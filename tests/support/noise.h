// Bytes that do not compress, the same for the same seed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace korvo::test {

inline std::vector<uint8_t> noise(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> b(n);
    for (uint8_t& x : b)
        x = uint8_t(random());
    return b;
}

} // namespace korvo::test
