// Fast text for the trace and the reports: numbers written straight into a
// buffer, no formatting library on the per-instruction path.
#pragma once
#include <cstdint>
#include <cstring>

namespace korvo::run::text {

inline char* hex(char* p, uint32_t v, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i) {
        p[i] = kDigits[v & 15];
        v >>= 4;
    }
    return p + digits;
}

// Two characters per byte, from a table: the trace's registers.
inline char* hex8(char* p, uint32_t v) {
    static const auto kPairs = [] {
        struct Pairs {
            char c[512];
        } t{};
        constexpr char d[] = "0123456789abcdef";
        for (int i = 0; i < 256; ++i) {
            t.c[2 * i] = d[i >> 4];
            t.c[2 * i + 1] = d[i & 15];
        }
        return t;
    }();
    std::memcpy(p, kPairs.c + 2 * (v >> 24), 2);
    std::memcpy(p + 2, kPairs.c + 2 * ((v >> 16) & 0xFF), 2);
    std::memcpy(p + 4, kPairs.c + 2 * ((v >> 8) & 0xFF), 2);
    std::memcpy(p + 6, kPairs.c + 2 * (v & 0xFF), 2);
    return p + 8;
}

// v in decimal, right-aligned in `width` characters (wider when it needs
// more).
inline char* decimal(char* p, uint64_t v, int width) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    for (int i = n; i < width; ++i)
        *p++ = ' ';
    while (n)
        *p++ = digits[--n];
    return p;
}

// Two decimal digits per value below 100.
inline const char* decimalPairs() {
    static const auto kPairs = [] {
        struct Pairs {
            char c[200];
        } t{};
        for (int i = 0; i < 100; ++i) {
            t.c[2 * i] = static_cast<char>('0' + i / 10);
            t.c[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
        return t;
    }();
    return kPairs.c;
}

// v right-aligned in a field of Width characters, Width digits at most (a
// wider number loses its leading digits: callers size the field). Two
// digits a step, in 32-bit arithmetic below 10^8 per part.
template <int Width>
inline char* decimalField(char* p, uint64_t v) {
    std::memset(p, ' ', Width);
    char* q = p + Width;
    const char* pairs = decimalPairs();
    auto part = [&](uint32_t x, bool all) {
        // all: exactly eight digits (a low part below a high one).
        for (int i = 0; i < 4 && q - 2 >= p && (all || x >= 10); ++i) {
            q -= 2;
            std::memcpy(q, pairs + 2 * (x % 100), 2);
            x /= 100;
        }
        if (!all && q > p && (x > 0 || q == p + Width))
            *--q = static_cast<char>('0' + x % 10);
    };
    if (v < 100000000) {
        part(static_cast<uint32_t>(v), false);
    } else {
        part(static_cast<uint32_t>(v % 100000000), true);
        part(static_cast<uint32_t>(v / 100000000), false);
    }
    return p + Width;
}

inline char* text(char* p, const char* s, size_t n) {
    std::memcpy(p, s, n);
    return p + n;
}

// s, then spaces up to `width` (at least one space after a longer s).
inline char* padded(char* p, const char* s, size_t n, size_t width) {
    p = text(p, s, n);
    const size_t pad = n < width ? width - n : 1;
    std::memset(p, ' ', pad);
    return p + pad;
}

} // namespace korvo::run::text
