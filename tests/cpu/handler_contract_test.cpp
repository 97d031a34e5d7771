// What the dispatch relies on from every handler: it ends with ioMarker 0,
// so the next instruction's first region callback sees 0 without a store in
// the dispatch.
#include <gtest/gtest.h>
#include "cpu/core.h"
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class HandlerContract : public CpuFixture {};

TEST_F(HandlerContract, EveryOpcodeEndsWithTheIoMarkerClear) {
    resetAt(0x1000);
    int failures = 0, reached = 0;
    for (uint32_t op = 0; op < 0x10000 && failures < 10; ++op) {
        // Address registers in the recording region, so memory forms reach
        // its callbacks and set the marker during the instruction.
        for (int r = 0; r < 7; ++r)
            cpu.a[r] = CpuFixture::kIoLow + 0x100;
        for (auto& d : cpu.d)
            d = 0;
        cpu.a[7] = 0x10000;
        cpu.sr = 0x2700;
        cpu.interrupts[0] = 0;
        cpu.pc = 0x1000;
        program(0x1000, {static_cast<uint16_t>(op), 0x0100, 0x0100, 0x0100, 0x0100});
        accesses.clear();
        run(0);
        reached += !accesses.empty();
        if (!accesses.empty() && cpu.ioMarker != 0) {
            ADD_FAILURE() << "opcode " << std::hex << op << " left ioMarker set";
            ++failures;
        }
    }
    EXPECT_GT(reached, 10000); // the memory forms of every built family
}

} // namespace
} // namespace korvo::test
