// A fixture for tests that run one instruction at a time: each case places
// its words at 0x1000 and starts there in supervisor mode with a CCR of its
// own, on a fresh machine.
#pragma once
#include <functional>
#include <vector>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {

class SingleStep : public CpuFixture {
protected:
    static constexpr uint32_t kStart = 0x1000;
    static constexpr uint32_t kSsp = 0x10000;

    void start(const std::vector<uint16_t>& words, uint32_t ccr = 0) { startFresh(words, 0x2700 | ccr, kStart); }

    // One instruction on D0: the result and the condition codes it leaves.
    struct D0Case {
        const char* name;
        uint16_t opcode;
        uint32_t ccrIn; // X N Z V C before
        uint32_t d0;
        uint32_t d0After;
        uint32_t ccr; // after
    };
    // One instruction on memory, run from A0 = 0x3000, A7 = 0x8000, D1 = 2
    // with a credit of 4 left before it: its cost from the 4-cycle grid, the
    // count it records, the credit, and the address register of its form.
    struct FormCase {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t address; // of the operand
        int32_t consumed;
        int last;
        bool creditKept;
        int reg;
        uint32_t regAfter;
    };
    void runFormCase(const FormCase& c, uint32_t ccr, const std::function<void()>& prepare = {}) {
        start(c.words, ccr);
        cpu.a[0] = 0x3000;
        cpu.a[7] = 0x8000;
        cpu.d[1] = 2;
        cpu.pairingCredit = 4;
        if (prepare)
            prepare();
        EXPECT_EQ(run(0), c.consumed);
        EXPECT_EQ(cpu.lastInstructionCycles, c.last);
        EXPECT_EQ(cpu.pairingCredit, c.creditKept ? 4 : 0);
        EXPECT_EQ(cpu.a[c.reg], c.regAfter);
    }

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
