// The prefetch capture: which words of the next instruction a store takes
// effect on, and which it does not.
#include <gtest/gtest.h>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class PrefetchCapture : public CpuFixture {};

// MOVE.B D0,(A0) at 0x1000 stores 0x77 into the instruction at 0x1002:
// MOVE.B #$11,D1 (0x123C 0x0011) or MOVE.B abs.L,D1 (0x1239 hi lo).
TEST_F(PrefetchCapture, StoreIntoTheNextInstruction) {
    struct Case {
        const char* name;
        std::vector<uint16_t> next;
        uint32_t storeAt;
        uint32_t d1After;
    } cases[] = {
        // The first extension word comes from the capture: the old immediate.
        {"immediate", {0x123C, 0x0011}, 0x1005, 0x11},
        // The high word of an abs.L address is captured too: 0x0040, not 0x770040.
        {"high word of abs.L", {0x1239, 0x0000, 0x0040}, 0x1005, 0x55},
        // Its low word lies beyond the capture and is read as changed: 0x0077.
        {"low word of abs.L", {0x1239, 0x0000, 0x0040}, 0x1007, 0x77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        resetAt(0x1000);
        program(0x1000, {0x1080}); // MOVE.B D0,(A0)
        uint32_t a = 0x1002;
        for (uint16_t w : c.next) {
            poke16(a, w);
            a += 2;
        }
        pokeByteRaw(0x40, 0x55);
        pokeByteRaw(0x77, 0x77);
        cpu.d[0] = 0x77;
        cpu.a[0] = c.storeAt;
        run(0);
        EXPECT_EQ(peek8(c.storeAt), 0x77);
        run(0);
        EXPECT_EQ(cpu.d[1] & 0xFF, c.d1After);
    }
}

TEST_F(PrefetchCapture, CallbackStoresTakeNoCaptureAndLeaveAnEarlierOne) {
    resetAt(0x1000);
    // MOVE.B D0,(A0) captures at 0x1002; MOVE.B D0,(A1) into the recording
    // region must leave that capture in place.
    program(0x1000, {0x1080, 0x1280});
    cpu.a[0] = 0x3000;
    cpu.a[1] = 0xFF8000;
    run(0);
    EXPECT_EQ(cpu.prefetchPtr, ram.data() + 0x1002);
    run(0);
    EXPECT_EQ(cpu.prefetchPtr, ram.data() + 0x1002);
    ASSERT_EQ(accesses.size(), 1u);
}

TEST_F(PrefetchCapture, AnExceptionClearsTheCapture) {
    resetAt(0x1000);
    program(0x1000, {0x1080, 0x4AFC});
    cpu.a[0] = 0x3000;
    run(0);
    ASSERT_NE(cpu.prefetchPtr, nullptr);
    run(0);
    EXPECT_EQ(cpu.prefetchPtr, nullptr);
}

} // namespace
} // namespace korvo::test
