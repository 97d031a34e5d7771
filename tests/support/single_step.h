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

    // One instruction on D0: the result and the condition codes it leaves.
    struct D0Case {
        const char* name;
        uint16_t opcode;
        uint32_t ccrIn; // X N Z V C before
        uint32_t d0;
        uint32_t d0After;
        uint32_t ccr; // after
    };
    template <size_t N>
    void checkD0Cases(const D0Case (&cases)[N]) {
        for (const D0Case& c : cases) {
            SCOPED_TRACE(c.name);
            start({c.opcode}, c.ccrIn);
            cpu.d[0] = c.d0;
            run(0);
            EXPECT_EQ(cpu.d[0], c.d0After);
            EXPECT_EQ(cpu.sr & 0x1F, c.ccr);
        }
    }
};

} // namespace korvo::test
