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

// A word that a record holds comes in the low 16 bits with the upper ones
// clear, whatever its read callback left there; only an address no record
// holds reads as all 32 bits set, so a debugger tells it from a stored 0xFFFF.
TEST_F(HostAccess, PeekWordTellsAnUnmappedAddressFromAStoredAllOnes) {
    readWord.insert(readWord.begin(), {0x3000, 0x30FF, reinterpret_cast<void*>(+[](uint32_t a, const DataRegion*, int32_t) -> uint32_t {
        return a == 0x3000 ? 0xABCD1234u : 0xFFFFFFFFu;
    }), nullptr});
    install();
    resetAt(0x1000);
    poke16(0x10, 0xFFFF);
    const struct {
        const char* name;
        uint32_t address;
        uint32_t word;
    } cases[] = {
        {"a stored 0xFFFF", 0x10, 0xFFFF},
        {"a callback's word with upper bits set", 0x3000, 0x1234},
        {"a callback's 0xFFFF with upper bits set", 0x3002, 0xFFFF},
        {"no record", 0x500000, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(peekWord(c.address), c.word);
    }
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
