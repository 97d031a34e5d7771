// Host access between slices and from callbacks: context copy, peek and
// poke through the supervisor lists, the odometer and the PC.
#include <gtest/gtest.h>
#include <vector>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class HostAccess : public CpuFixture {};

TEST_F(HostAccess, PeekAndPokeUseTheSupervisorListsWhateverTheMode) {
    resetAt(0x1000, 0x0000);
    // The user word-read list hides the first 16 bytes; peek still sees them.
    userReadWord.insert(userReadWord.begin(), {0, 0xF, reinterpret_cast<void*>(+[](uint32_t, const DataRegion*, int32_t) -> uint32_t {
        cpuRequestBusError();
        return 0;
    }), nullptr});
    install();
    cpu.current = cpu.user;
    poke16(0x4, 0xABCD);
    EXPECT_EQ(peekWord(0x4) & 0xFFFF, 0xABCDu);
    EXPECT_EQ(peekWord(0xFF000004) & 0xFFFF, 0xABCDu); // top byte ignored
    EXPECT_EQ(peekWord(0x500000), 0xFFFFFFFFu);
    EXPECT_EQ(pokeByte(0x500000, 1), -1);
    EXPECT_EQ(pokeByte(0x2001, 0x5A), 0);
    EXPECT_EQ(peek8(0x2001), 0x5A);
    cpu.Odometer = 777;
    EXPECT_EQ(peekWord(0xFF8000) & 0xFFFF, 0u);
    ASSERT_EQ(accesses.size(), 1u);
    EXPECT_EQ(accesses[0].time, 777);
}

TEST_F(HostAccess, PokeWritesOnlyTheFirstMatchingRecord) {
    std::vector<uint8_t> shadow(0x100 + kGuardBytes, 0);
    writeByte.insert(writeByte.begin() + 1, {0x2000, 0x20FF, nullptr, shadow.data()});
    install();
    resetAt(0x1000);
    pokeByte(0x2000, 0x11);
    EXPECT_EQ(peek8(0x2000), 0x11);
    EXPECT_EQ(shadow[1], 0);
}

TEST_F(HostAccess, ContextRoundTrip) {
    resetAt(0x1000);
    cpu.d[3] = 0x12345678;
    std::vector<uint8_t> block(cpuGetContextSize());
    cpuGetContext(block.data());
    cpu.d[3] = 0;
    cpu.Odometer = 5;
    cpuSetContext(block.data());
    EXPECT_EQ(cpu.d[3], 0x12345678u);
    EXPECT_EQ(cpu.Odometer, 0);
}

TEST_F(HostAccess, TripFromACallbackWhileTraceHasParkedTheBudget) {
    startFresh({0x1010, 0x1200}, 0xA700); // MOVE.B (A0),D0 reading at +4
    for (int i = 0; i < 40; ++i)
        poke16(vectorHandler(9) + 2 * i, 0x1200);
    cpu.a[0] = 0xFF8000;
    cpu.Odometer = 1000;
    int32_t tripped = 0;
    uint32_t pcInside = 0;
    onAccess = [&](const Access&) {
        tripped = cpuTripOdometer();
        pcInside = cpuReadPC();
    };
    run(100);
    EXPECT_EQ(tripped, 1004);
    EXPECT_EQ(pcInside, 0x1002u);
    // After the trip: the rest of the MOVE (4), the trace (36) and the
    // handler on the parked budget, up to the budget's end (100 - 4).
    EXPECT_EQ(cpu.Odometer, 96);
}

TEST_F(HostAccess, OdometerAndPCBetweenSlices) {
    resetAt(0x1000);
    cpu.Odometer = 40;
    EXPECT_EQ(cpuReadOdometer(), 40);
    EXPECT_EQ(cpuControlOdometer(1), 40);
    EXPECT_EQ(cpuReadOdometer(), 0);
    EXPECT_EQ(cpuReadPC(), 0x1000u);
}

} // namespace
} // namespace korvo::test
