// Lines B, C and D of the ALU family (CMP, CMPA, EOR, AND, ADD, ADDA, CMPM,
// ADDX): results and flags, where each form charges its cycles around its
// accesses, the timing facts it leaves, register steps, the capture, and the
// run-on after access errors.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/support/cpu_fixture.h"
#include "tests/support/run_on.h"

namespace korvo::test {
namespace {

class AluLinesBD : public CpuFixture {};

TEST_F(AluLinesBD, ResultsAndFlags) {
    // D0 is the destination (or A0, or the memory operand at 0x3000 through
    // A2); D1 and A1 are sources. ccr: XNZVC.
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t d0, d1, a1;
        uint32_t ccrIn;
        uint32_t d0After;
        uint32_t ccrAfter;
    } const cases[] = {
        {"CMP.B D1,D0 overflows, D0 kept", {0xB001}, 0x12345680, 0x01, 0, 0x10, 0x12345680, 0x12},
        {"CMP.B equal low bytes", {0xB001}, 0xAAAA0042, 0x55555542, 0, 0x0F, 0xAAAA0042, 0x04},
        {"CMP.W borrow", {0xB041}, 0x00000000, 0x0001, 0, 0x00, 0x00000000, 0x09},
        {"CMP.L overflow and borrow", {0xB081}, 0x7FFFFFFF, 0xFFFFFFFF, 0, 0x10, 0x7FFFFFFF, 0x1B},
        {"CMP.W A1,D0 takes A1's low word", {0xB049}, 0x00001234, 0, 0xFFFF1234, 0x00, 0x00001234, 0x04},
        {"CMP.L A1,D0 takes all of A1", {0xB089}, 0x00001234, 0, 0xFFFF1234, 0x00, 0x00001234, 0x01},
        {"CMP.B #imm ignores the high byte", {0xB03C, 0xFF80}, 0x80, 0, 0, 0x00, 0x80, 0x04},
        {"EOR.B D1,D0", {0xB300}, 0x12345680, 0xFF, 0, 0x13, 0x1234567F, 0x10},
        {"EOR.W D0,D0 clears the low word", {0xB140}, 0x12345678, 0, 0, 0x0B, 0x12340000, 0x04},
        {"EOR.L D1,D0 sets N", {0xB380}, 0, 0x80000000, 0, 0x03, 0x80000000, 0x08},
        {"AND.B D1,D0", {0xC001}, 0xFFFFFF78, 0x0F, 0, 0x13, 0xFFFFFF08, 0x10},
        {"AND.W D1,D0 N", {0xC041}, 0x1234FFFF, 0x8000, 0, 0x00, 0x12348000, 0x08},
        {"AND.L #imm,D0 Z", {0xC0BC, 0x0000, 0xFFFF}, 0xFFFF0000, 0, 0, 0x03, 0, 0x04},
        {"ADD.B D1,D0 carries", {0xD001}, 0x123456FF, 0x01, 0, 0x00, 0x12345600, 0x15},
        {"ADD.W overflows", {0xD041}, 0xAAAA7FFF, 0x0001, 0, 0x00, 0xAAAA8000, 0x0A},
        {"ADD.L both top bits", {0xD081}, 0x80000000, 0x80000000, 0, 0x00, 0, 0x17},
        {"ADD.W A1,D0 adds the low word only", {0xD049}, 0xABCD0000, 0, 0xFFFF8000, 0x00, 0xABCD8000, 0x08},
        {"ADD.B #imm ignores the high byte", {0xD03C, 0x12FF}, 0x10, 0, 0, 0x00, 0x0F, 0x11},
        {"ADD without carry clears X", {0xD041}, 1, 1, 0, 0x10, 2, 0x00},
        {"ADDX.B carry in makes an overflow", {0xD101}, 0x7F, 0x00, 0, 0x14, 0x80, 0x0A},
        {"ADDX.B zero result keeps Z set", {0xD101}, 0xFF, 0x00, 0, 0x14, 0x00, 0x15},
        {"ADDX.B zero result keeps Z clear", {0xD101}, 0xFF, 0x00, 0, 0x10, 0x00, 0x11},
        {"ADDX.W overflow with X", {0xD141}, 0xFFFF7FFF, 0x7FFF, 0, 0x10, 0xFFFFFFFF, 0x0A},
        {"ADDX.L carries and overflows", {0xD181}, 0x80000000, 0x80000000, 0, 0x04, 0, 0x17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t end = startFresh(c.words, 0x2700 | c.ccrIn);
        cpu.d[0] = c.d0;
        cpu.d[1] = c.d1;
        cpu.a[1] = c.a1;
        run(0);
        EXPECT_EQ(cpu.d[0], c.d0After);
        EXPECT_EQ(cpu.sr & 0x1F, c.ccrAfter);
        EXPECT_EQ(cpu.pc, end);
    }
}

TEST_F(AluLinesBD, AddressRegisterDestinations) {
    // CMPA and ADDA: a word source is sign-extended; ADDA leaves every flag.
    // A memory source word lies at 0x3000.
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t a0, d1, word;
        uint32_t a0After;
        uint32_t ccrAfter; // from 0x1F for ADDA (kept), 0x10 for CMPA
    } const cases[] = {
        {"CMPA.W $FFFF with A0 all ones", {0xB0C1}, 0xFFFFFFFF, 0xFFFF, 0, 0xFFFFFFFF, 0x14},
        {"CMPA.W $FFFF with $0000FFFF", {0xB0C1}, 0x0000FFFF, 0xFFFF, 0, 0x0000FFFF, 0x11},
        {"CMPA.L overflow", {0xB1C1}, 0x80000000, 1, 0, 0x80000000, 0x12},
        {"CMPA.W A0,A0 compares the sign-extended low word", {0xB0C8}, 0x00008000, 0, 0, 0x00008000, 0x11},
        {"CMPA.W (A0)+,A0 compares the stepped A0", {0xB0D8}, 0x3000, 0, 0x3002, 0x3002, 0x14},
        {"CMPA.L -(A0),A0 compares the lowered A0", {0xB1E0}, 0x3004, 0, 0x0000, 0x3000, 0x10},
        {"ADDA.W D1,A0 sign-extends", {0xD0C1}, 0x00010000, 0x12348000, 0, 0x00008000, 0x1F},
        {"ADDA.W A0,A0", {0xD0C8}, 0x00018000, 0, 0, 0x00010000, 0x1F},
        {"ADDA.L A0,A0", {0xD1C8}, 0x80000001, 0, 0, 0x00000002, 0x1F},
        {"ADDA.W (A0)+,A0 adds to the stepped A0", {0xD0D8}, 0x3000, 0, 0x0010, 0x3012, 0x1F},
        {"ADDA.W -(A0),A0 adds to the lowered A0", {0xD0E0}, 0x3002, 0, 0xFFFE, 0x2FFE, 0x1F},
        {"ADDA.L #imm keeps 32 bits", {0xD1FC, 0x0100, 0x0000}, 0, 0, 0, 0x01000000, 0x1F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const bool adda = (c.words[0] & 0xF000) == 0xD000;
        resetAt(0x1000, adda ? 0x271F : 0x2710);
        program(0x1000, c.words);
        cpu.a[0] = c.a0;
        cpu.d[1] = c.d1;
        poke16(0x3000, static_cast<uint16_t>(c.word));
        run(0);
        EXPECT_EQ(cpu.a[0], c.a0After);
        EXPECT_EQ(cpu.sr & 0x1F, c.ccrAfter);
    }
}

// Where each form charges its cycles: a callback sees the start time plus
// what was charged before its access. The timing facts: lastInstructionCycles
// (99 = left alone) and pairingCredit, from a credit of 0 and of 4.
enum class Credit { Kept, Four, Zero };

struct TimingCase {
    const char* name;
    std::vector<uint16_t> words;
    int readWait;                    // wait cycles of each read
    std::vector<ExpectedAccess> accesses;
    int total;
    int last;
    Credit credit;
};

const TimingCase kTimingCases[] = {
    {"CMP.W (A0),D0", {0xB050}, 0, {{'r', 0xFF8010, 4}}, 8, 8, Credit::Kept},
    {"CMP.L (A0),D0", {0xB090}, 0, {{'r', 0xFF8010, 8}, {'r', 0xFF8012, 12}}, 16, 14, Credit::Four},
    {"CMP.B -(A0),D0", {0xB020}, 0, {{'r', 0xFF800F, 8}}, 12, 10, Credit::Four},
    {"CMP.L -(A0),D0", {0xB0A0}, 0, {{'r', 0xFF800C, 12}, {'r', 0xFF800E, 16}}, 20, 16, Credit::Kept},
    {"CMP.W d16(A0),D0", {0xB068, 0x0010}, 0, {{'r', 0xFF8020, 8}}, 12, 12, Credit::Kept},
    {"CMP.L D1,D0", {0xB081}, 0, {}, 8, 6, Credit::Four},
    {"CMP.W #imm,D0", {0xB07C, 0x0001}, 0, {}, 8, 8, Credit::Kept},
    {"CMP.L #imm,D0", {0xB0BC, 0x0000, 0x0001}, 0, {}, 16, 14, Credit::Four},
    {"CMP.W (A0),D0, 2 waits, not rounded", {0xB050}, 2, {{'r', 0xFF8010, 4}}, 10, 8, Credit::Kept},
    {"CMPA.W D0,A0", {0xB0C0}, 0, {}, 8, 6, Credit::Four},
    {"CMPA.W (A0),A1", {0xB2D0}, 0, {{'r', 0xFF8010, 0}}, 12, 10, Credit::Four},
    {"CMPA.W (A0),A1, 2 waits absorbed", {0xB2D0}, 2, {{'r', 0xFF8010, 0}}, 12, 10, Credit::Four},
    {"CMPA.W (A0),A1, 4 waits", {0xB2D0}, 4, {{'r', 0xFF8010, 0}}, 16, 10, Credit::Four},
    {"CMPA.W -(A0),A1", {0xB2E0}, 0, {{'r', 0xFF800E, 0}}, 12, 12, Credit::Zero},
    {"CMPA.W -(A0),A1, 2 waits", {0xB2E0}, 2, {{'r', 0xFF800E, 0}}, 16, 12, Credit::Zero},
    {"CMPA.L abs.L,A1", {0xB3F9, 0x00FF, 0x8020}, 0, {{'r', 0xFF8020, 0}, {'r', 0xFF8022, 4}}, 24, 22, Credit::Four},
    {"CMPA.L d8(PC,D1.W),A1", {0xB3FB, 0x1000}, 0, {}, 20, 20, Credit::Zero},
    {"EOR.B D0,D1", {0xB101}, 0, {}, 4, 99, Credit::Kept},
    {"EOR.L D0,D1", {0xB181}, 0, {}, 8, 99, Credit::Kept},
    {"EOR.W D0,(A0)", {0xB150}, 0, {{'r', 0xFF8010, 8}, {'w', 0xFF8010, 8}}, 12, 99, Credit::Kept},
    {"EOR.W D0,(A0), 2 waits move the write", {0xB150}, 2, {{'r', 0xFF8010, 8}, {'w', 0xFF8010, 10}}, 14, 99,
     Credit::Kept},
    {"EOR.L D0,(A0)", {0xB190}, 0,
     {{'r', 0xFF8010, 12}, {'r', 0xFF8012, 16}, {'w', 0xFF8010, 12}, {'w', 0xFF8012, 16}}, 20, 99, Credit::Kept},
    {"EOR.W D0,-(A0)", {0xB160}, 0, {{'r', 0xFF800E, 12}, {'w', 0xFF800E, 12}}, 16, 99, Credit::Kept},
    {"AND.W (A0),D0", {0xC050}, 0, {{'r', 0xFF8010, 4}}, 8, 8, Credit::Kept},
    {"AND.W (A0),D0, 2 waits", {0xC050}, 2, {{'r', 0xFF8010, 4}}, 10, 8, Credit::Kept},
    {"AND.W -(A0),D0 keeps the credit", {0xC060}, 0, {{'r', 0xFF800E, 8}}, 12, 10, Credit::Kept},
    {"AND.L d8(A0,D1.W),D0", {0xC0B0, 0x1000}, 0, {{'r', 0xFF8012, 16}, {'r', 0xFF8014, 20}}, 24, 20, Credit::Kept},
    {"AND.L #imm,D0", {0xC0BC, 0x0000, 0x0001}, 0, {}, 16, 16, Credit::Kept},
    {"AND.B D0,(A0)", {0xC110}, 0, {{'r', 0xFF8010, 8}, {'w', 0xFF8010, 8}}, 12, 99, Credit::Kept},
    {"AND.L D0,abs.L", {0xC1B9, 0x00FF, 0x8020}, 0,
     {{'r', 0xFF8020, 20}, {'r', 0xFF8022, 24}, {'w', 0xFF8020, 20}, {'w', 0xFF8022, 24}}, 28, 99, Credit::Kept},
    {"ADD.W (A0),D0", {0xD050}, 0, {{'r', 0xFF8010, 4}}, 8, 8, Credit::Kept},
    {"ADD.L (A0),D0", {0xD090}, 0, {{'r', 0xFF8010, 8}, {'r', 0xFF8012, 12}}, 16, 14, Credit::Kept},
    {"ADD.W A1,D0", {0xD049}, 0, {}, 4, 4, Credit::Kept},
    {"ADD.L A1,D0", {0xD089}, 0, {}, 8, 8, Credit::Kept},
    {"ADD.L D0,(A0)", {0xD190}, 0,
     {{'r', 0xFF8010, 12}, {'r', 0xFF8012, 16}, {'w', 0xFF8010, 12}, {'w', 0xFF8012, 16}}, 20, 99, Credit::Kept},
    {"ADD.B D0,d8(A0,D1.W)", {0xD130, 0x1000}, 0, {{'r', 0xFF8012, 16}, {'w', 0xFF8012, 16}}, 20, 99, Credit::Kept},
    {"ADDA.W D0,A1", {0xD2C0}, 0, {}, 8, 8, Credit::Zero},
    {"ADDA.W (A0),A1", {0xD2D0}, 0, {{'r', 0xFF8010, 0}}, 12, 12, Credit::Zero},
    {"ADDA.W (A0),A1, 2 waits", {0xD2D0}, 2, {{'r', 0xFF8010, 0}}, 16, 12, Credit::Zero},
    {"ADDA.W -(A0),A1", {0xD2E0}, 0, {{'r', 0xFF800E, 0}}, 16, 14, Credit::Kept},
    {"ADDA.L d8(A0,D1.W),A1", {0xD3F0, 0x1000}, 0, {{'r', 0xFF8012, 0}, {'r', 0xFF8014, 4}}, 24, 22, Credit::Kept},
    {"ADDA.L d8(PC,D1.W),A1", {0xD3FB, 0x1000}, 0, {}, 20, 20, Credit::Zero},
    {"ADDA.L #imm,A1", {0xD3FC, 0x0000, 0x0001}, 0, {}, 16, 16, Credit::Zero},
    {"CMPM.W (A0)+,(A0)+", {0xB148}, 0, {{'r', 0xFF8010, 0}, {'r', 0xFF8012, 0}}, 12, 12, Credit::Zero},
    {"CMPM.L (A0)+,(A0)+", {0xB188}, 0,
     {{'r', 0xFF8010, 0}, {'r', 0xFF8012, 4}, {'r', 0xFF8014, 0}, {'r', 0xFF8016, 4}}, 20, 20, Credit::Zero},
    {"CMPM.B (A0)+,(A0)+, 2 waits", {0xB108}, 2, {{'r', 0xFF8010, 0}, {'r', 0xFF8011, 2}}, 16, 12, Credit::Zero},
    {"ADDX.B D0,D1", {0xD300}, 0, {}, 4, 4, Credit::Zero},
    {"ADDX.L D0,D1", {0xD380}, 0, {}, 8, 8, Credit::Zero},
    {"ADDX.W -(A0),-(A0)", {0xD148}, 0, {{'r', 0xFF800E, 0}, {'r', 0xFF800C, 0}, {'w', 0xFF800C, 0}}, 20, 18,
     Credit::Kept},
    {"ADDX.L -(A0),-(A0)", {0xD188}, 0,
     {{'r', 0xFF800C, 0}, {'r', 0xFF800E, 4}, {'r', 0xFF8008, 0}, {'r', 0xFF800A, 4}, {'w', 0xFF8008, 0},
      {'w', 0xFF800A, 4}}, 32, 30, Credit::Kept},
};

TEST_F(AluLinesBD, AccessTimesChargesAndTimingFacts) {
    for (int credit : {0, 4}) {
        for (const TimingCase& c : kTimingCases) {
            SCOPED_TRACE(std::string(c.name) + ", credit " + std::to_string(credit));
            const uint32_t end = startFresh(c.words);
            cpu.a[0] = 0xFF8010;
            cpu.d[1] = 2;
            cpu.Odometer = 1000;
            cpu.pairingCredit = credit;
            cpu.lastInstructionCycles = 99;
            ioValue = 0x0004;
            waitOnReads(c.readWait);
            EXPECT_EQ(run(0), c.total);
            expectAccesses(c.accesses, 1000);
            EXPECT_EQ(cpu.lastInstructionCycles, c.last);
            const int creditAfter = c.credit == Credit::Kept ? credit : c.credit == Credit::Four ? 4 : 0;
            EXPECT_EQ(cpu.pairingCredit, creditAfter);
            EXPECT_EQ(cpu.ioMarker, 0u);
            EXPECT_EQ(cpu.pc, end);
        }
    }
}

TEST_F(AluLinesBD, CompareCreditPairsWithAMoveFromPredecrement) {
    // CMP.B -(A0),D0 (12, credit 4) then MOVE.B -(A1),D1 (12 less the credit).
    resetAt(0x1000);
    program(0x1000, {0xB020, 0x1221});
    cpu.a[0] = 0x3001;
    cpu.a[1] = 0x3101;
    EXPECT_EQ(run(20), 20);
    EXPECT_EQ(cpu.pc, 0x1004u);
    EXPECT_EQ(cpu.pairingCredit, 0);
}

TEST_F(AluLinesBD, RoundedFormsEndTheSliceOnTheGrid) {
    // CMPA.W D0,A0 from a remaining count of 8 ends on 0 and the slice with
    // it; from 3 a count of 6 leaves -4.
    resetAt(0x1000);
    program(0x1000, {0xB0C0, 0xB0C0, 0xB0C0});
    EXPECT_EQ(run(8), 8);
    EXPECT_EQ(cpu.pc, 0x1002u);
    EXPECT_EQ(run(3), 7); // 3 - 6 rounded down to -4
    EXPECT_EQ(cpu.pc, 0x1004u);
}

TEST_F(AluLinesBD, AddressRegisterSteps) {
    // Memory at 0x3000 onwards; each case gives the register it steps.
    struct Case {
        const char* name;
        uint16_t op;
        unsigned reg;
        uint32_t before, after;
    } const cases[] = {
        {"CMP.B (A7)+,D0 steps 2", 0xB01F, 7, 0x3000, 0x3002},
        {"CMP.B (A6)+,D0 steps 1", 0xB01E, 6, 0x3000, 0x3001},
        {"CMP.B -(A7),D0 steps 2", 0xB027, 7, 0x3000, 0x2FFE},
        {"AND.B (A0)+,D0 wraps past 24 bits", 0xC018, 0, 0x00FFFFFF, 0x01000000},
        {"ADD.W (A1)+,D0", 0xD059, 1, 0x3000, 0x3002},
        {"ADD.L -(A1),D0", 0xD0A1, 1, 0x3000, 0x2FFC},
        {"EOR.B D0,(A7)+ steps 2", 0xB11F, 7, 0x3000, 0x3002},
        {"EOR.B D0,(A1)+ odd steps 1", 0xB119, 1, 0x3001, 0x3002},
        {"AND.B D0,-(A7) steps 2", 0xC127, 7, 0x3000, 0x2FFE},
        {"ADD.W D0,(A1)+ keeps 32 bits", 0xD159, 1, 0x00FFFFFE, 0x01000000},
        {"ADDA.W (A7)+,A0 steps 2", 0xD0DF, 7, 0x3000, 0x3002},
        {"ADDA.L -(A7),A0 steps 4", 0xD1E7, 7, 0x3000, 0x2FFC},
        {"CMPA.L -(A0),A0", 0xB1E0, 0, 0x3000, 0x2FFC},
        {"CMPM.B (A7)+,(A7)+ steps 4", 0xBF0F, 7, 0x3000, 0x3004},
        {"CMPM.B (A0)+,(A0)+ steps 2", 0xB108, 0, 0x3000, 0x3002},
        {"CMPM.W (A7)+,(A7)+ steps 4", 0xBF4F, 7, 0x3000, 0x3004},
        {"ADDX.B -(A7),-(A7) lowers 4", 0xDF0F, 7, 0x3000, 0x2FFC},
        {"ADDX.B -(A1),-(A1) lowers 2", 0xD309, 1, 0x3000, 0x2FFE},
        {"ADDX.W -(A3),-(A3) lowers 4", 0xD74B, 3, 0x3000, 0x2FFC},
        {"ADDX.L -(A0),-(A0) lowers 8", 0xD188, 0, 0x3000, 0x2FF8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({c.op});
        cpu.a[c.reg] = c.before;
        run(0);
        EXPECT_EQ(cpu.a[c.reg], c.after);
        EXPECT_EQ(cpu.pc, 0x1002u);
    }
}

TEST_F(AluLinesBD, MixedRegisterSteps) {
    // Each register steps by its own rule; the destination of CMPM and ADDX
    // is formed after the source's step.
    struct Case {
        const char* name;
        uint16_t op;
        uint32_t a1After, a7After; // from A1 = 0x3000, A7 = 0x4000
    } const cases[] = {
        {"CMPM.B (A7)+,(A1)+", 0xB30F, 0x3001, 0x4002},
        {"CMPM.B (A1)+,(A7)+", 0xBF09, 0x3001, 0x4002},
        {"ADDX.B -(A7),-(A1)", 0xD30F, 0x2FFF, 0x3FFE},
        {"ADDX.B -(A1),-(A7)", 0xDF09, 0x2FFF, 0x3FFE},
        {"ADDX.W -(A1),-(A7)", 0xDF49, 0x2FFE, 0x3FFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({c.op});
        cpu.a[1] = 0x3000;
        cpu.a[7] = 0x4000;
        run(0);
        EXPECT_EQ(cpu.a[1], c.a1After);
        EXPECT_EQ(cpu.a[7], c.a7After);
    }
}

TEST_F(AluLinesBD, MemoryCompareAndExtendedAddOperands) {
    // CMPM.B (A0)+,(A0)+ compares the byte after the source with it.
    resetAt(0x1000);
    program(0x1000, {0xB108});
    cpu.a[0] = 0x3000;
    pokeByteRaw(0x3000, 0x01); // source
    pokeByteRaw(0x3001, 0x00); // destination
    run(0);
    EXPECT_EQ(cpu.sr & 0x1F, 0x09u); // 0x00 - 0x01: N, C; X untouched

    // ADDX.L -(A0),-(A1) over two three-long numbers, lowest long last in
    // memory: 0x00000001_FFFFFFFF_FFFFFFFF + 0x00000000_00000000_00000001.
    SetUp();
    resetAt(0x1000, 0x2704); // Z set, X clear
    program(0x1000, {0xD388, 0xD388, 0xD388});
    const uint32_t a[] = {0x00000001, 0xFFFFFFFF, 0xFFFFFFFF};
    const uint32_t b[] = {0x00000000, 0x00000000, 0x00000001};
    for (int i = 0; i < 3; ++i) {
        poke32(0x3000 + 4 * i, b[i]); // source, A0
        poke32(0x3100 + 4 * i, a[i]); // destination, A1
    }
    cpu.a[0] = 0x300C;
    cpu.a[1] = 0x310C;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(run(0), 32);
    EXPECT_EQ(cpu.pc, 0x1006u);
    EXPECT_EQ(peek32(0x3100), 0x00000002u);
    EXPECT_EQ(peek32(0x3104), 0x00000000u);
    EXPECT_EQ(peek32(0x3108), 0x00000000u);
    EXPECT_EQ(cpu.sr & 0x1F, 0x00u); // the top long is not 0: Z cleared, no carry out
    EXPECT_EQ(cpu.a[0], 0x3000u);
    EXPECT_EQ(cpu.a[1], 0x3100u);
}

TEST_F(AluLinesBD, ExtendedAddChainKeepsZeroOnlyWhenEveryPartIsZero) {
    struct Case {
        const char* name;
        uint32_t ccrIn;
        uint16_t src[2], dst[2]; // the high word first
        uint32_t ccrAfter;
    } const cases[] = {
        {"zero plus zero keeps Z", 0x04, {0, 0}, {0, 0}, 0x04},
        {"a carry through both words to zero keeps Z", 0x04, {0, 1}, {0xFFFF, 0xFFFF}, 0x15},
        {"a non-zero low word clears Z for good", 0x04, {1, 1}, {0xFFFF, 0}, 0x11},
        {"Z clear at the start stays clear", 0x00, {0, 0}, {0, 0}, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({0xD348, 0xD348}, 0x2700 | c.ccrIn); // ADDX.W -(A0),-(A1), twice
        poke16(0x3000, c.src[0]);
        poke16(0x3002, c.src[1]);
        poke16(0x3100, c.dst[0]);
        poke16(0x3102, c.dst[1]);
        cpu.a[0] = 0x3004;
        cpu.a[1] = 0x3104;
        run(40);
        EXPECT_EQ(cpu.pc, 0x1004u);
        EXPECT_EQ(cpu.sr & 0x1F, c.ccrAfter);
    }
}

TEST_F(AluLinesBD, TheCaptureGivesFirstExtensionWordsButNotTheWordImmediatesOfCmpaAndAdda) {
    // MOVE.B D0,(A1) writes 0x12 over the high byte of the next
    // instruction's first extension word (at 0x1004). The first extension
    // words of CMP, CMPA.L, AND, ADD come from the capture (the old word);
    // CMPA.W #imm and ADDA.W #imm read the new one.
    struct Case {
        const char* name;
        std::vector<uint16_t> words; // at 0x1002, its first extension word at 0x1004
        uint32_t d1;
        uint32_t d1After, a1After;   // from A1 = 0x1004
        uint32_t ccrAfter;
    } const cases[] = {
        {"CMP.W #imm,D1 compares with the old word", {0xB27C, 0x0034}, 0x34, 0x34, 0x1004, 0x04},
        {"CMPA.W #imm,A1 compares with the new word", {0xB2FC, 0x1004}, 0x34, 0x34, 0x1004, 0x09},
        {"CMPA.L #imm,A1 takes the old high word", {0xB3FC, 0x0000, 0x1004}, 0x34, 0x34, 0x1004, 0x04},
        {"ADDA.W #imm,A1 adds the new word", {0xD2FC, 0x0000}, 0x34, 0x34, 0x1004 + 0x1200, 0x00},
        {"ADD.W #imm,D1 adds the old word", {0xD27C, 0x0001}, 0x34, 0x35, 0x1004, 0x00},
        {"AND.L #imm,D1 takes the old high word", {0xC2BC, 0x0000, 0xFFFF}, 0x12345678, 0x5678, 0x1004, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        resetAt(0x1000);
        std::vector<uint16_t> words{0x1280}; // MOVE.B D0,(A1)
        words.insert(words.end(), c.words.begin(), c.words.end());
        program(0x1000, words);
        cpu.d[0] = 0x12;
        cpu.d[1] = c.d1;
        cpu.a[1] = 0x1004;
        run(0);
        EXPECT_EQ(peek8(0x1004), 0x12u);
        run(0);
        EXPECT_EQ(cpu.d[1], c.d1After);
        EXPECT_EQ(cpu.a[1], c.a1After);
        EXPECT_EQ(cpu.sr & 0x1F, c.ccrAfter);
    }
}

TEST_F(AluLinesBD, WritesIntoTheNextInstructionRunItsOldWords) {
    // EOR.W D0,(A1) with A1 at the next instruction: memory changes, the
    // next instruction still runs from the captured words (ADD.W D1,D0).
    resetAt(0x1000);
    program(0x1000, {0xB351, 0xD041}); // EOR.W D1,(A1); ADD.W D1,D0
    cpu.a[1] = 0x1002;
    cpu.d[1] = 0x0001;
    cpu.d[0] = 0x10;
    run(0);
    EXPECT_EQ(peek16(0x1002), 0xD040u);
    run(0);
    EXPECT_EQ(cpu.d[0], 0x11u);
}

// The run-on after an access error: the instruction completes with the
// failed read's value; a read-modify-write at an odd address stacks two
// frames, the second with the first handler's address as its PC.
TEST_F(AluLinesBD, RunOnAfterAddressErrors) {
    struct Case {
        const char* name;
        uint16_t op;
        unsigned reg;
        uint32_t before, after; // the address register
        uint32_t faultAt;
        int frames;
        int total;              // from a count on the grid
        int last;               // 99: left alone
    } const cases[] = {
        {"CMP.W (A0)+,D0 keeps A0", 0xB058, 0, 0x3001, 0x3001, 0x3001, 1, 4 + 56 + 4, 8},
        {"CMP.W -(A0),D0 stores the lowered A0", 0xB060, 0, 0x3003, 0x3001, 0x3001, 1, 8 + 56 + 4, 10},
        {"AND.W (A0)+,D0", 0xC058, 0, 0x1001, 0x1001, 0x1001, 1, 64, 8},
        {"CMPA.W (A0)+,A1", 0xB2D8, 0, 0x3001, 0x3001, 0x3001, 1, 68, 10},
        {"EOR.W D0,(A0)+ stacks two frames", 0xB158, 0, 0x3001, 0x3001, 0x3001, 2, 8 + 112 + 4, 99},
        {"EOR.L D0,-(A0)", 0xB1A0, 0, 0x3003, 0x2FFF, 0x2FFF, 2, 16 + 112 + 8, 99},
        {"AND.W D3,(A0)+", 0xC758, 0, 0x3001, 0x3001, 0x3001, 2, 124, 99},
        {"ADD.L D3,-(A0)", 0xD7A0, 0, 0x3001, 0x2FFD, 0x2FFD, 2, 136, 99},
        {"CMPM.W odd source, even destination", 0xB348, 0, 0x3001, 0x3001, 0x3001, 1, 68, 12},
        {"ADDX.W -(A0),-(A1) odd source", 0xD348, 0, 0x3001, 0x2FFF, 0x2FFF, 1, 56 + 20, 18},
        {"ADDX.W -(A1),-(A0) odd destination: read and write", 0xD149, 0, 0x3001, 0x2FFF, 0x2FFF, 2, 112 + 20, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({c.op});
        const uint32_t ssp = cpu.a[7];
        cpu.a[c.reg] = c.before;
        cpu.a[1] = 0x3100;
        cpu.lastInstructionCycles = 99;
        EXPECT_EQ(run(0), c.total);
        EXPECT_EQ(cpu.a[c.reg], c.after);
        EXPECT_EQ(cpu.lastInstructionCycles, c.last);
        EXPECT_EQ(cpu.a[7], ssp - 14 * c.frames);
        EXPECT_EQ(cpu.pc, vectorHandler(3));
        EXPECT_EQ(peek32(ssp - 4), 0x1002u);
        EXPECT_EQ(peek32(ssp - 12), c.faultAt);
        EXPECT_EQ(peek16(ssp - 8), c.op);
        if (c.frames == 2) {
            EXPECT_EQ(peek32(ssp - 18), vectorHandler(3));
            EXPECT_EQ(peek32(ssp - 26), c.faultAt);
        }
    }
}

TEST_F(AluLinesBD, TheFailedReadHandsBackTheStatusWord) {
    // CMPA.W (A1),A0 with A1 odd compares A0 with 0xB0C5 sign-extended;
    // ADD.W (A1)+,D0 adds (0xD059 & 0xFFE0) | 5.
    resetAt(0x1000);
    program(0x1000, {0xB0D1});
    cpu.a[1] = 0x3001;
    cpu.a[0] = 0xFFFFB0C5;
    run(0);
    EXPECT_EQ(cpu.sr & 0x0F, 0x04u); // equal
    startFresh({0xD059});
    cpu.a[1] = 0x3001;
    cpu.d[0] = 0x12340001;
    run(0);
    EXPECT_EQ(cpu.d[0], 0x1234D046u);
}

TEST_F(AluLinesBD, UnmappedReadsAreAllOnesAndUnmappedWritesFault) {
    startFresh({0xB150}); // EOR.W D0,(A0)
    cpu.a[0] = 0x200000;
    cpu.d[0] = 0x0F0F;
    const uint32_t ssp = cpu.a[7];
    EXPECT_EQ(run(0), 12 + 56);
    EXPECT_EQ(cpu.pc, vectorHandler(2));
    EXPECT_EQ(peek16(ssp - 6) & 0x1F, 0x08u); // N of 0xF0F0, set before the write
    EXPECT_EQ(peek32(ssp - 12), 0x200000u);

    startFresh({0xD0D0}); // ADDA.W (A0),A0
    cpu.a[0] = 0x200000;
    run(0);
    EXPECT_EQ(cpu.a[0], 0x1FFFFFu);
}

TEST_F(AluLinesBD, BusErrorsOnStackOperandsReturnCleanlyThroughRte) {
    // The stack lives at 0x7000-0x7FFF behind the faulting read region. The
    // bus-error handler is ADDA.W #8,A7; RTE. After the fault the active A7
    // stays at the frame: a step of the user stack pointer formed before the
    // fault reaches it, every other step of A7 is dropped.
    struct Case {
        const char* name;
        uint16_t op;
        bool user;
        uint32_t faultAt;
        uint32_t uspAfter, sspAfter, a0After;
    } const cases[] = {
        {"CMP.W -(A7),D0, supervisor", 0xB067, false, 0x77FE, 0x6000, 0x7800, 0x7100},
        {"CMP.W -(A7),D0, user", 0xB067, true, 0x77FE, 0x77FE, 0x7800, 0x7100},
        {"CMPM.W (A0)+,(A7)+, supervisor", 0xBF48, false, 0x7100, 0x6000, 0x7800, 0x7102},
        {"CMPM.W (A0)+,(A7)+, user", 0xBF48, true, 0x7100, 0x7800, 0x7800, 0x7102},
        {"ADDX.W -(A0),-(A7), user", 0xDF48, true, 0x70FE, 0x7800, 0x7800, 0x70FE},
        {"ADDA.W -(A7),A7, user: the sum goes to the user stack pointer", 0xDEE7, true, 0x77FE,
         0x77FE + 0xFFFFDEE5, 0x7800, 0x7100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        installFaultingReads(*this, 0x7000, 0x7FFF);
        resetAt(0x1000, c.user ? 0x0000 : 0x2700);
        program(0x1000, {c.op, 0x4E71});
        program(vectorHandler(2), {0xDEFC, 0x0008, 0x4E73}); // ADDA.W #8,A7; RTE
        poke16(0x77FE, 0x0004);
        if (c.user) {
            cpu.a[7] = 0x7800;
            cpu.ASP = 0x7800;
        } else {
            cpu.a[7] = 0x7800;
            cpu.ASP = 0x6000;
        }
        cpu.a[0] = 0x7100;
        armReadBusError(c.faultAt);
        run(0); // the instruction and its bus error
        EXPECT_EQ(cpu.pc, vectorHandler(2));
        run(0); // ADDA.W #8,A7
        run(0); // RTE
        EXPECT_EQ(cpu.pc, 0x1002u);
        EXPECT_EQ((cpu.sr & 0x2000) == 0, c.user);
        const uint32_t usp = c.user ? cpu.a[7] : cpu.ASP;
        const uint32_t ssp = c.user ? cpu.ASP : cpu.a[7];
        EXPECT_EQ(usp, c.uspAfter);
        EXPECT_EQ(ssp, c.sspAfter);
        EXPECT_EQ(cpu.a[0], c.a0After);
        run(0); // the NOP after it runs
        EXPECT_EQ(cpu.pc, 0x1004u);
    }
}

TEST_F(AluLinesBD, IllegalNeighboursTrap) {
    for (uint16_t op : {0xB008, 0xB03D, 0xB0FD, 0xB1FF, 0xB13A, 0xC008, 0xC03D, 0xC13A, 0xC180, 0xC1BF, 0xD008,
                        0xD03D, 0xD0FE, 0xD13C, 0xDFFF})
        expectIllegal(op);
}

} // namespace
} // namespace korvo::test
