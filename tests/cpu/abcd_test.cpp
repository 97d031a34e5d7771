// ABCD: decimal digits, X in and out, sticky Z, A7 steps, chains over
// memory.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class Abcd : public CpuFixture {};

TEST_F(Abcd, DecimalSumsAndFlags) {
    // ABCD D1,D0 with Z and V set before; "z" is Z after.
    struct Case {
        uint8_t d, s, x;
        uint8_t result;
        bool carry, n, z;
    } const cases[] = {
        {0x15, 0x27, 0, 0x42, false, false, false}, {0x45, 0x33, 1, 0x79, false, false, false},
        {0x19, 0x09, 0, 0x28, false, false, false}, {0x49, 0x49, 1, 0x99, false, true, false},
        {0x55, 0x45, 0, 0x00, true, false, true},   {0x99, 0x00, 1, 0x00, true, false, true},
        {0x99, 0x99, 1, 0x99, true, true, false},   {0x99, 0x09, 0, 0x08, true, false, false},
        {0x80, 0x80, 0, 0x60, true, false, false},  {0x00, 0x00, 0, 0x00, false, false, true},
        {0x0A, 0x00, 0, 0x10, false, false, false}, {0x0F, 0x0F, 0, 0x24, false, false, false},
        {0x8F, 0x05, 0, 0x9A, false, true, false},  {0x9A, 0x00, 0, 0x00, true, false, true},
        {0x9F, 0x00, 0, 0x05, true, false, false},  {0xA0, 0x00, 0, 0x00, true, false, true},
        {0xF0, 0x00, 0, 0x50, true, false, false},  {0xFF, 0xFF, 1, 0x65, true, false, false},
        {0xFF, 0xFF, 0, 0x64, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.d) + " + " + std::to_string(c.s) + " + " + std::to_string(c.x));
        startFresh({0xC101}, 0x2706 | (c.x << 4));
        cpu.d[0] = 0xABCDEF00u | c.d;
        cpu.d[1] = c.s;
        cpu.pairingCredit = 4;
        EXPECT_EQ(run(0), 8);
        EXPECT_EQ(cpu.d[0], 0xABCDEF00u | c.result);
        const uint32_t ccr = (c.carry ? 0x11 : 0) | (c.n ? 0x08 : 0) | (c.z ? 0x04 : 0);
        EXPECT_EQ(cpu.sr & 0x1F, ccr);
        EXPECT_EQ(cpu.lastInstructionCycles, 6);
        EXPECT_EQ(cpu.pairingCredit, 4);
    }
    // A zero result with Z clear before leaves it clear; ABCD D0,D0 doubles.
    startFresh({0xC101, 0xC100});
    cpu.d[0] = 0x55;
    cpu.d[1] = 0x45;
    run(0);
    EXPECT_EQ(cpu.sr & 0x1F, 0x11u);
    cpu.d[0] = 0x45;
    cpu.sr = 0x2700;
    run(0);
    EXPECT_EQ(cpu.d[0], 0x90u);
    EXPECT_EQ(cpu.sr & 0x1F, 0x08u);
}

TEST_F(Abcd, ChainOverMemoryCarriesXAndKeepsZ) {
    // Three bytes, lowest last: 099999 + 000001 = 100000, ABCD -(A0),-(A1)
    // three times from Z set and X clear; the first two bytes are 0 so Z
    // survives them, the third is not.
    resetAt(0x1000, 0x2704);
    program(0x1000, {0xC308, 0xC308, 0xC308});
    const uint8_t dst[] = {0x09, 0x99, 0x99}, src[] = {0x00, 0x00, 0x01};
    for (int i = 0; i < 3; ++i) {
        pokeByteRaw(0x3100 + i, dst[i]);
        pokeByteRaw(0x3000 + i, src[i]);
    }
    cpu.a[0] = 0x3003;
    cpu.a[1] = 0x3103;
    EXPECT_EQ(run(0), 20);
    EXPECT_EQ(cpu.sr & 0x1F, 0x15u);
    run(0);
    EXPECT_EQ(cpu.sr & 0x1F, 0x15u);
    run(0);
    EXPECT_EQ(cpu.sr & 0x1F, 0x00u);
    EXPECT_EQ(peek8(0x3100), 0x10u);
    EXPECT_EQ(peek8(0x3101), 0x00u);
    EXPECT_EQ(peek8(0x3102), 0x00u);
    EXPECT_EQ(cpu.a[0], 0x3000u);
    EXPECT_EQ(cpu.a[1], 0x3100u);
    EXPECT_EQ(cpu.lastInstructionCycles, 18);
}

TEST_F(Abcd, MemoryFormStepsAndSameRegister) {
    struct Case {
        const char* name;
        uint16_t op;
        uint32_t srcAt, dstAt;   // from A0 = 0x3000, A7 = 0x4000
        uint32_t a0After, a7After;
    } const cases[] = {
        {"ABCD -(A0),-(A0)", 0xC108, 0x2FFF, 0x2FFE, 0x2FFE, 0x4000},
        {"ABCD -(A7),-(A7)", 0xCF0F, 0x3FFE, 0x3FFC, 0x3000, 0x3FFC},
        {"ABCD -(A7),-(A0)", 0xC10F, 0x3FFE, 0x2FFF, 0x2FFF, 0x3FFE},
        {"ABCD -(A0),-(A7)", 0xCF08, 0x2FFF, 0x3FFE, 0x2FFF, 0x3FFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({c.op});
        cpu.a[0] = 0x3000;
        cpu.a[7] = 0x4000;
        pokeByteRaw(c.srcAt, 0x12);
        pokeByteRaw(c.dstAt, 0x34);
        run(0);
        EXPECT_EQ(peek8(c.dstAt), 0x46u);
        EXPECT_EQ(cpu.a[0], c.a0After);
        EXPECT_EQ(cpu.a[7], c.a7After);
    }
}

TEST_F(Abcd, AccessesAtTheStartTimeAndTheWriteCapture) {
    // Through the recording region: both reads and the write at the start
    // time, the write's callback sees the marker set.
    resetAt(0x1000);
    program(0x1000, {0xC308}); // ABCD -(A0),-(A1)
    cpu.a[0] = 0xFF8011;
    cpu.a[1] = 0xFF8021;
    cpu.Odometer = 500;
    ioValue = 0x05;
    EXPECT_EQ(run(0), 20);
    expectAccesses({{'r', 0xFF8010, 0}, {'r', 0xFF8020, 0}, {'w', 0xFF8020, 0}}, 500);
    EXPECT_EQ(accesses[2].value, 0x10u);

    // A write into the next instruction's opcode: it still runs as it was.
    startFresh({0xC308, 0xC101}); // ABCD -(A0),-(A1); ABCD D1,D0
    cpu.a[0] = 0x3001;
    cpu.a[1] = 0x1004;
    pokeByteRaw(0x3000, 0x01);
    cpu.d[0] = 0x01;
    cpu.d[1] = 0x01;
    run(0);
    EXPECT_EQ(peek16(0x1002), 0xC102u); // would add D2
    run(0);
    EXPECT_EQ(cpu.d[0] & 0xFF, 0x02u);
}

} // namespace
} // namespace korvo::test
