// A fixture for tests that run one instruction at a time: each case places
// its words at 0x1000 and starts there in supervisor mode with a CCR of its
// own, on a fresh machine.
#pragma once
#include <vector>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {

class SingleStep : public CpuFixture {
protected:
    static constexpr uint32_t kStart = 0x1000;
    static constexpr uint32_t kSsp = 0x10000;

    void start(const std::vector<uint16_t>& words, uint32_t ccr = 0) {
        SetUp();
        resetAt(kStart, 0x2700 | ccr);
        program(kStart, words);
    }
};

} // namespace korvo::test
