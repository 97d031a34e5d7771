// MULU and MULS: products and flags, the cycle count from the source word's
// bits, the rounding around wait states, the timing facts they clear and
// the run-on after an address error.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class Multiply : public CpuFixture {};

TEST_F(Multiply, ProductsFlagsAndTheCountFromTheSourceBits) {
    // MULx.W D1,D0; the high words of both registers take no part.
    struct Case {
        bool muls;
        uint16_t src, factor;
        uint32_t product;
        uint32_t ccr; // from X set
        int cycles;   // 38 + 2n, rounded up
    } const cases[] = {
        {false, 0x0000, 0x1234, 0x00000000, 0x14, 40},
        {false, 0x0001, 0x0005, 0x00000005, 0x10, 40},
        {false, 0x0003, 0x0002, 0x00000006, 0x10, 44},
        {false, 0x5555, 0x0002, 0x0000AAAA, 0x10, 56},
        {false, 0xAAAA, 0x0001, 0x0000AAAA, 0x10, 56},
        {false, 0xFFFF, 0xFFFF, 0xFFFE0001, 0x18, 72},
        {true, 0x0000, 0x7FFF, 0x00000000, 0x14, 40},
        {true, 0x0001, 0xFFFF, 0xFFFFFFFF, 0x18, 44},
        {true, 0x5555, 0x0001, 0x00005555, 0x10, 72},
        {true, 0xAAAA, 0x0001, 0xFFFFAAAA, 0x18, 68},
        {true, 0xFFFF, 0xFFFF, 0x00000001, 0x10, 40},
        {true, 0x8000, 0x8000, 0x40000000, 0x10, 40},
        {true, 0x7FFF, 0x8000, 0xC0008000, 0x18, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.muls ? "MULS " : "MULU ") + std::to_string(c.src) + " x " +
                     std::to_string(c.factor));
        startFresh({static_cast<uint16_t>(c.muls ? 0xC1C1 : 0xC0C1)}, 0x271F);
        cpu.d[1] = 0xFFFF0000u | c.src;
        cpu.d[0] = 0xABCD0000u | c.factor;
        cpu.pairingCredit = 4;
        cpu.lastInstructionCycles = 99;
        EXPECT_EQ(run(0), c.cycles);
        EXPECT_EQ(cpu.d[0], c.product);
        EXPECT_EQ(cpu.sr & 0x1F, c.ccr);
        EXPECT_EQ(cpu.pairingCredit, 0);
        EXPECT_EQ(cpu.lastInstructionCycles, 0);
    }
}

TEST_F(Multiply, ChargesByFormAfterTheReadAndRoundsWaitStatesAway) {
    // The source word, read from the recording region (A0 = 0xFF8010), is
    // ioValue; the read comes at the start time.
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint16_t source;
        int readWait;
        uint32_t readAt; // 0: no access
        int cycles;
    } const cases[] = {
        {"MULU (A0),D0", {0xC0D0}, 0x0000, 0, 0xFF8010, 44},
        {"MULU (A0),D0, 2 waits", {0xC0D0}, 0x0000, 2, 0xFF8010, 48},
        {"MULU (A0),D0, 4 waits", {0xC0D0}, 0x0000, 4, 0xFF8010, 48},
        {"MULU (A0),D0, 6 waits", {0xC0D0}, 0x0000, 6, 0xFF8010, 52},
        {"MULU -(A0),D0, n = 1", {0xC0E0}, 0x0001, 0, 0xFF800E, 48},
        {"MULU d8(A0,D1.W),D0, n = 1", {0xC0F0, 0x1000}, 0x0001, 0, 0xFF8010, 52},
        {"MULU abs.L,D0", {0xC0F9, 0x00FF, 0x8020}, 0x0000, 0, 0xFF8020, 52},
        {"MULS -(A0),D0 of $FFFF", {0xC1E0}, 0xFFFF, 0, 0xFF800E, 48},
        {"MULS #$5555,D0", {0xC1FC, 0x5555}, 0, 0, 0, 76},
        {"MULS #$AAAA,D0", {0xC1FC, 0xAAAA}, 0, 0, 0, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t end = startFresh(c.words);
        cpu.a[0] = 0xFF8010;
        cpu.d[1] = 0;
        cpu.Odometer = 1000;
        ioValue = c.source;
        waitOnReads(c.readWait);
        EXPECT_EQ(run(0), c.cycles);
        if (c.readAt)
            expectAccesses({{'r', c.readAt, 0}}, 1000);
        else
            EXPECT_TRUE(accesses.empty());
        EXPECT_EQ(cpu.pc, end);
    }
}

TEST_F(Multiply, TheChargeIsRoundedBeforeTheCountIsRounded) {
    // From a remaining count of 42 (4q + 2) MULU D1,D0 with n = 0 takes 40
    // and the rounding 2 more; the slice ends after it.
    resetAt(0x1000);
    program(0x1000, {0xC0C1, 0xC0C1});
    cpu.d[1] = 0;
    EXPECT_EQ(run(42), 42);
    EXPECT_EQ(cpu.pc, 0x1002u);
}

TEST_F(Multiply, AnOddSourceRunsOnWithTheStatusWord) {
    // MULU (A0)+,D0 (0xC0D8) with A0 odd: the datum is 0xC0C5 (n = 6), A0
    // stays, 56 for the exception and 56 for the multiply.
    resetAt(0x1000);
    program(0x1000, {0xC0D8});
    cpu.a[0] = 0x3001;
    cpu.d[0] = 0x00000002;
    EXPECT_EQ(run(0), 112);
    EXPECT_EQ(cpu.a[0], 0x3001u);
    EXPECT_EQ(cpu.d[0], 2u * 0xC0C5);
    EXPECT_EQ(cpu.pc, vectorHandler(3));
}

TEST_F(Multiply, SourceStepsAndUnmappedReads) {
    startFresh({0xC0DF, 0xC1E0}); // MULU (A7)+,D0; MULS -(A0),D0
    cpu.a[7] = 0x3000;
    cpu.a[0] = 0x3000;
    poke16(0x3000, 3);
    poke16(0x2FFE, 0xFFFF);
    cpu.d[0] = 5;
    run(0);
    EXPECT_EQ(cpu.a[7], 0x3002u);
    EXPECT_EQ(cpu.d[0], 15u);
    run(0);
    EXPECT_EQ(cpu.a[0], 0x2FFEu);
    EXPECT_EQ(cpu.d[0], 0xFFFFFFF1u); // -15

    startFresh({0xC0D0}); // MULU (A0),D0 from nowhere: 0xFFFF, n = 16
    cpu.a[0] = 0x200000;
    cpu.d[0] = 1;
    EXPECT_EQ(run(0), 76);
    EXPECT_EQ(cpu.d[0], 0xFFFFu);
}

} // namespace
} // namespace korvo::test
