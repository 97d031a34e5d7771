// The flags taken from the host's own arithmetic agree with the plain
// arithmetic on N, Z, V and C, at every size (on a host without such flags
// both sides are the plain forms and the test is trivially true).
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "cpu/host_flags.h"

namespace korvo {
namespace {

constexpr uint32_t kNZVC = kFlagN | kFlagZ | kFlagV | kFlagC;

// The values where flags change: around 0, the sign boundary and all ones,
// plus a spread of others.
template <typename T>
std::vector<T> edgeValues() {
    constexpr T top = static_cast<T>(T{1} << (sizeof(T) * 8 - 1));
    std::vector<T> v;
    for (T base : {T{0}, top, static_cast<T>(~T{0})})
        for (int d = -2; d <= 2; ++d)
            v.push_back(static_cast<T>(base + static_cast<T>(d)));
    uint32_t x = 0x12345678;
    for (int i = 0; i < 24; ++i) {
        x = x * 1103515245u + 12345u;
        v.push_back(static_cast<T>(x >> 3));
    }
    return v;
}

template <typename T>
void expectSameFlags(const std::vector<T>& values) {
    for (T a : values) {
        ASSERT_EQ(flagsNZ(a) & kNZVC, portableNZ(a)) << "value " << +a;
        for (T b : values) {
            uint32_t host = 0, plain = 0;
            ASSERT_EQ(hostAdd(a, b, host), portableAdd(a, b, plain)) << +a << " + " << +b;
            ASSERT_EQ(host & kNZVC, plain) << +a << " + " << +b;
            ASSERT_EQ(hostSub(a, b, host), portableSub(a, b, plain)) << +a << " - " << +b;
            ASSERT_EQ(host & kNZVC, plain) << +a << " - " << +b;
        }
    }
}

TEST(HostFlags, EveryBytePairAgrees) {
    std::vector<uint8_t> all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<uint8_t>(i));
    expectSameFlags(all);
}

TEST(HostFlags, WordsAndLongsAgreeAtTheEdges) {
    expectSameFlags(edgeValues<uint16_t>());
    expectSameFlags(edgeValues<uint32_t>());
}

// Worked rows, so that the reference itself is checked against the 68000.
TEST(HostFlags, WorkedRows) {
    struct Row {
        uint32_t a, b;
        bool add;
        uint32_t result, flags;
    };
    const Row rows[] = {
        {0x7FFFFFFF, 1, true, 0x80000000, kFlagN | kFlagV},
        {0xFFFFFFFF, 1, true, 0, kFlagZ | kFlagC},
        {0x80000000, 0x80000000, true, 0, kFlagZ | kFlagV | kFlagC},
        {0, 1, false, 0xFFFFFFFF, kFlagN | kFlagC},
        {0x80000000, 1, false, 0x7FFFFFFF, kFlagV},
        {5, 5, false, 0, kFlagZ},
    };
    for (const Row& r : rows) {
        uint32_t f = 0;
        const uint32_t got = r.add ? hostAdd(r.a, r.b, f) : hostSub(r.a, r.b, f);
        EXPECT_EQ(got, r.result) << std::hex << r.a << (r.add ? " + " : " - ") << r.b;
        EXPECT_EQ(f & kNZVC, r.flags) << std::hex << r.a << (r.add ? " + " : " - ") << r.b;
    }
}

} // namespace
} // namespace korvo
