// MOVE.B, MOVE.W, MOVE.L, MOVEA.W and MOVEA.L: access times per size, source
// form and destination form; MOVEA's rounding; register interplay; address
// arithmetic; the prefetch capture; faults, and the stack pointer after a
// fault with a handler whose RTE must return cleanly.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <set>
#include "cpu/core.h"
#include "cpu/opcode_table.h"
#include "cpu/ops/families.h"
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

constexpr uint16_t kRte = 0x4E73;

uint16_t sizeLine(int size) { return size == 1 ? 0x1000 : size == 2 ? 0x3000 : 0x2000; }
const char* sizeName(int size) { return size == 1 ? ".B" : size == 2 ? ".W" : ".L"; }
uint32_t sizeMask(int size) { return size == 1 ? 0xFF : size == 2 ? 0xFFFF : 0xFFFFFFFF; }
int accessCycles(int size) { return size == 4 ? 8 : 4; }

// A register (0-7 D0-D7, 8-15 A0-A7) or a RAM location and its expected value.
struct Check {
    enum Kind { Reg, Mem8, Mem16, Mem32 } kind;
    uint32_t where;
    uint32_t value;
};

Check reg(unsigned r, uint32_t v) { return {Check::Reg, r, v}; }
Check mem16(uint32_t a, uint32_t v) { return {Check::Mem16, a, v}; }
Check mem32(uint32_t a, uint32_t v) { return {Check::Mem32, a, v}; }

class Move : public CpuFixture {
protected:
    void expect(const std::vector<Check>& checks) {
        for (const Check& c : checks) {
            switch (c.kind) {
            case Check::Reg:
                EXPECT_EQ(c.where < 8 ? cpu.d[c.where] : cpu.a[c.where - 8], c.value) << "register " << c.where;
                break;
            case Check::Mem8: EXPECT_EQ(peek8(c.where), c.value) << std::hex << c.where; break;
            case Check::Mem16: EXPECT_EQ(peek16(c.where), c.value) << std::hex << c.where; break;
            case Check::Mem32: EXPECT_EQ(peek32(c.where), c.value) << std::hex << c.where; break;
            }
        }
    }
    // The accesses the recording region saw for one operand access: one
    // call for a byte or word, two word calls 4 cycles apart for a long.
    void expectAccess(size_t& next, char kind, int size, uint32_t address, uint32_t value, int32_t time) {
        const int calls = size == 4 ? 2 : 1;
        for (int i = 0; i < calls; ++i) {
            ASSERT_GT(accesses.size(), next);
            const Access& a = accesses[next++];
            EXPECT_EQ(a.kind, kind);
            EXPECT_EQ(a.size, size == 1 ? 1 : 2);
            EXPECT_EQ(a.address, address + 2 * i);
            EXPECT_EQ(a.time, time + 4 * i);
            const uint32_t part = size == 4 ? (i == 0 ? value >> 16 : value & 0xFFFF) : value;
            EXPECT_EQ(a.value, part) << kind << " " << i;
        }
    }
};

// ---- access times -----------------------------------------------------------

struct Source {
    const char* name;
    unsigned mode, reg;
    std::vector<uint16_t> ext; // #imm: the word of a byte or word, the low word of a long
    int ea[2];                 // the 68000's effective-address time: byte/word, long
    bool internal;             // an internal step before the read (gives the credit back)
    uint32_t address;          // read address (-(A0): A0, lowered by the size)
};

// A0 = 0xFF8010, D1 = 0: every memory source reads the recording region.
// The instruction stands at 0x1000, so d16(PC) with 0x8000 reaches 0xFF9002.
const Source kSources[] = {
    {"D2", 0, 2, {}, {0, 0}, false, 0},
    {"A2", 1, 2, {}, {0, 0}, false, 0},
    {"(A0)", 2, 0, {}, {4, 8}, false, 0xFF8010},
    {"(A0)+", 3, 0, {}, {4, 8}, false, 0xFF8010},
    {"-(A0)", 4, 0, {}, {6, 10}, true, 0xFF8010},
    {"d16(A0)", 5, 0, {0x0002}, {8, 12}, false, 0xFF8012},
    {"d8(A0,D1)", 6, 0, {0x1004}, {10, 14}, true, 0xFF8014},
    {"abs.W", 7, 0, {0x8020}, {8, 12}, false, 0xFF8020},
    {"abs.L", 7, 1, {0x00FF, 0x8030}, {12, 16}, false, 0xFF8030},
    {"d16(PC)", 7, 2, {0x8000}, {8, 12}, false, 0xFF9002},
    {"d8(PC,A0.L)", 7, 3, {0x8810}, {10, 14}, true, 0xFF9022},
    {"#imm", 7, 4, {0x80AB}, {4, 8}, false, 0},
};

struct Destination {
    const char* name;
    unsigned mode, reg;
    std::vector<uint16_t> ext;
    int ea[2]; // what the destination adds to the 68000's MOVE count
    bool internal;
    uint32_t address; // -(A1): A1, lowered by the size
};

// A1 = 0xFF8100: every memory destination writes the recording region.
const Destination kDestinations[] = {
    {"D3", 0, 3, {}, {0, 0}, false, 0},
    {"(A1)", 2, 1, {}, {4, 8}, false, 0xFF8100},
    {"(A1)+", 3, 1, {}, {4, 8}, false, 0xFF8100},
    {"-(A1)", 4, 1, {}, {4, 8}, false, 0xFF8100},
    {"d16(A1)", 5, 1, {0x0010}, {8, 12}, false, 0xFF8110},
    {"d8(A1,D1)", 6, 1, {0x1020}, {10, 14}, true, 0xFF8120},
    {"abs.W", 7, 0, {0x8200}, {8, 12}, false, 0xFF8200},
    {"abs.L", 7, 1, {0x00FF, 0x8300}, {12, 16}, false, 0xFF8300},
};

std::vector<uint16_t> sourceWords(const Source& src, int size) {
    std::vector<uint16_t> w = src.ext;
    if (src.mode == 7 && src.reg == 4 && size == 4)
        w.insert(w.begin(), 0x0000);
    return w;
}

// The value a source hands over: D2 = 0x12345678, A2 = 0x9ABCDEF0, the
// region answers 0x8081 per word, the immediate is 0x80AB.
uint32_t sourceValue(const Source& src, int size) {
    uint32_t v = src.mode == 0 ? 0x12345678 : src.mode == 1 ? 0x9ABCDEF0 : (src.mode == 7 && src.reg == 4) ? 0x80AB
                                                                                                           : 0x80818081;
    return v & sizeMask(size);
}

TEST_F(Move, AccessTimesChargesAndCountsOverEverySizeAndFormPair) {
    for (int size : {1, 2, 4}) {
        for (int credit : {0, 4}) {
            for (const Source& src : kSources) {
                for (const Destination& dst : kDestinations) {
                    SCOPED_TRACE(std::string("MOVE") + sizeName(size) + " " + src.name + "," + dst.name + " credit " +
                                 std::to_string(credit));
                    SetUp();
                    resetAt(0x1000);
                    std::vector<uint16_t> words{static_cast<uint16_t>(sizeLine(size) | dst.reg << 9 | dst.mode << 6 |
                                                                      src.mode << 3 | src.reg)};
                    const std::vector<uint16_t> srcWords = sourceWords(src, size);
                    words.insert(words.end(), srcWords.begin(), srcWords.end());
                    words.insert(words.end(), dst.ext.begin(), dst.ext.end());
                    const uint32_t end = program(0x1000, words);
                    cpu.a[0] = 0xFF8010;
                    cpu.a[1] = 0xFF8100;
                    cpu.a[2] = 0x9ABCDEF0;
                    cpu.d[1] = 0;
                    cpu.d[2] = 0x12345678;
                    cpu.d[3] = 0xCCCCCCCC;
                    cpu.Odometer = 1000;
                    cpu.pairingCredit = credit;
                    ioValue = 0x8081;
                    const int32_t total = run(0);

                    const int L = size == 4;
                    const int given = src.internal ? credit : 0;
                    const int nominal = 4 + src.ea[L] + dst.ea[L];
                    const int charged = nominal + 2 * (src.internal + dst.internal);
                    const uint32_t value = sourceValue(src, size);
                    const uint32_t step = size == 1 ? 1 : size;
                    size_t next = 0;
                    if (src.address) {
                        const int lead = 4 * static_cast<int>(srcWords.size() + src.internal);
                        expectAccess(next, 'r', size, src.address - (src.mode == 4 ? step : 0), value,
                                     1000 + 4 + lead - given);
                    }
                    if (dst.address)
                        expectAccess(next, 'w', size, dst.address - (dst.mode == 4 ? step : 0), value,
                                     1000 + charged - accessCycles(size) - given);
                    EXPECT_EQ(accesses.size(), next);
                    if (dst.mode == 0) {
                        EXPECT_EQ(cpu.d[3], (0xCCCCCCCC & ~sizeMask(size)) | value);
                    }
                    EXPECT_EQ(total, charged - given);
                    EXPECT_EQ(cpu.lastInstructionCycles, nominal);
                    EXPECT_EQ(cpu.pairingCredit, 0);
                    EXPECT_EQ(cpu.ioMarker, 0u);
                    EXPECT_EQ(cpu.pc, end);
                }
            }
        }
    }
}

TEST_F(Move, MoveaReadsFirstAndChargesItsRoundedCount) {
    for (int size : {2, 4}) {
        for (int credit : {0, 4}) {
            for (const Source& src : kSources) {
                SCOPED_TRACE(std::string("MOVEA") + sizeName(size) + " " + src.name + " credit " +
                             std::to_string(credit));
                SetUp();
                resetAt(0x1000);
                std::vector<uint16_t> words{static_cast<uint16_t>(sizeLine(size) | 4 << 9 | 1 << 6 | src.mode << 3 | src.reg)};
                const std::vector<uint16_t> srcWords = sourceWords(src, size);
                words.insert(words.end(), srcWords.begin(), srcWords.end());
                const uint32_t end = program(0x1000, words);
                cpu.a[0] = 0xFF8010;
                cpu.a[2] = 0x9ABCDEF0;
                cpu.d[1] = 0;
                cpu.d[2] = 0x12345678;
                cpu.Odometer = 1000;
                cpu.pairingCredit = credit;
                cpu.sr = 0x271F;
                ioValue = 0x8081;
                const int32_t total = run(0);

                const int nominal = 4 + src.ea[size == 4];
                size_t next = 0;
                const uint32_t value = sourceValue(src, size);
                if (src.address)
                    expectAccess(next, 'r', size, src.address - (src.mode == 4 ? size : 0), value, 1000);
                EXPECT_EQ(accesses.size(), next);
                EXPECT_EQ(cpu.a[4], size == 2 ? static_cast<uint32_t>(static_cast<int16_t>(value)) : value);
                EXPECT_EQ(total, (nominal + 3) & ~3);
                EXPECT_EQ(cpu.lastInstructionCycles, nominal);
                EXPECT_EQ(cpu.pairingCredit, src.internal ? credit : 0);
                EXPECT_EQ(cpu.sr & 0x1F, 0x1Fu); // no flag changes
                EXPECT_EQ(cpu.pc, end);
            }
        }
    }
}

TEST_F(Move, MoveaRoundingTakesInWaitStatesAndAnOffGridStart) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        int budget;  // the slice budget: only this instruction runs
        int wait;    // wait cycles per region call
        int used;    // cycles the slice used
        int nominal;
    } const cases[] = {
        {"MOVEA.W (A0),A1", {0x3250}, 0, 0, 8, 8},
        {"MOVEA.W (A0),A1, 1 wait", {0x3250}, 0, 1, 12, 8},
        {"MOVEA.W (A0),A1, 4 waits", {0x3250}, 0, 4, 12, 8},
        {"MOVEA.W (A0),A1, 5 waits", {0x3250}, 0, 5, 16, 8},
        {"MOVEA.W -(A0),A1, 2 waits", {0x3260}, 0, 2, 12, 10},
        {"MOVEA.W -(A0),A1, 3 waits", {0x3260}, 0, 3, 16, 10},
        {"MOVEA.W -(A0),A1, 6 waits", {0x3260}, 0, 6, 16, 10},
        {"MOVEA.L (A0),A1, 2 x 1 wait", {0x2250}, 0, 1, 16, 12},
        {"MOVEA.L (A0),A1, 2 x 2 waits", {0x2250}, 0, 2, 16, 12},
        {"MOVEA.L (A0),A1, 2 x 3 waits", {0x2250}, 0, 3, 20, 12},
        {"MOVEA.L D0,A0 with 7 left", {0x2040}, 7, 0, 7, 4},
        {"MOVEA.L -(A0),A1 with 5 left", {0x2260}, 5, 0, 17, 14},
        {"MOVEA.L d8(A0,D0.W),A1 with 2 left", {0x2270, 0x0000}, 2, 0, 18, 18},
        {"MOVEA.W (A0),A1 with 3 left, 1 wait", {0x3250}, 3, 1, 11, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(c.words);
        cpu.a[0] = 0xFF8010;
        cpu.d[0] = 0;
        ioWaitStates = c.wait;
        EXPECT_EQ(run(c.budget), c.used);
        EXPECT_EQ(cpu.lastInstructionCycles, c.nominal);
        EXPECT_EQ(cpu.pc, 0x1000u + 2 * c.words.size());
    }
}

TEST_F(Move, WaitStateOfTheReadMovesTheWrite) {
    for (int size : {1, 2, 4}) {
        SCOPED_TRACE(sizeName(size));
        startFresh({static_cast<uint16_t>(sizeLine(size) | 0x0290)}); // MOVE (A0),(A1)
        cpu.a[0] = 0xFF8000;
        cpu.a[1] = 0xFF8004;
        ioWaitStates = 4;
        const int calls = size == 4 ? 2 : 1;
        EXPECT_EQ(run(0), 4 + 2 * accessCycles(size) + 2 * calls * 4);
        ASSERT_EQ(accesses.size(), 2u * calls);
        EXPECT_EQ(accesses[0].time, 4);
        EXPECT_EQ(accesses[0].ioMarker, 0u);
        EXPECT_EQ(accesses[calls].time, 4 + accessCycles(size) + calls * 4);
        EXPECT_NE(accesses[calls].ioMarker, 0u);
        EXPECT_EQ(cpu.ioMarker, 0u);
    }
}

// ---- what the instructions do ----------------------------------------------

TEST_F(Move, ValuesFlagsAndRegisterWidths) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        std::vector<Check> after;
        uint32_t ccr; // X N Z V C after; X starts set, V and C set
    } const cases[] = {
        {"MOVE.B D1,D0", {0x1001}, {reg(0, 0xFFFFFF81)}, 0x18},
        {"MOVE.B A1,D0 (served)", {0x1009}, {reg(0, 0xFFFFFF00)}, 0x14},
        {"MOVE.B #$AB,D0", {0x103C, 0x12AB}, {reg(0, 0xFFFFFFAB)}, 0x18},
        {"MOVE.W D2,D2", {0x3402}, {reg(2, 0x00018000)}, 0x18},
        {"MOVE.W A3,D0 keeps the upper word", {0x300B}, {reg(0, 0xFFFF8000)}, 0x18},
        {"MOVE.W #0,D5", {0x3A3C, 0x0000}, {reg(5, 0x55550000)}, 0x14},
        {"MOVE.L A3,D0", {0x200B}, {reg(0, 0x7FFF8000)}, 0x10},
        {"MOVE.L #$80000000,D0", {0x203C, 0x8000, 0x0000}, {reg(0, 0x80000000)}, 0x18},
        {"MOVE.L D4,D4 zero", {0x2804}, {reg(4, 0)}, 0x14},
        {"MOVEA.W #$8000,A0", {0x307C, 0x8000}, {reg(8, 0xFFFF8000)}, 0x13},
        {"MOVEA.W #$7FFF,A0", {0x307C, 0x7FFF}, {reg(8, 0x00007FFF)}, 0x13},
        {"MOVEA.W #0,A0 sets no Z", {0x307C, 0x0000}, {reg(8, 0)}, 0x13},
        {"MOVEA.W D1,A0 takes the low word", {0x3041}, {reg(8, 0xFFFFFF81)}, 0x13},
        {"MOVEA.W A3,A3", {0x364B}, {reg(11, 0xFFFF8000)}, 0x13},
        {"MOVEA.L D2,A0", {0x2042}, {reg(8, 0x00018000)}, 0x13},
        {"MOVEA.W D1,A7 stores an odd value", {0x3E41}, {reg(15, 0xFFFFFF81)}, 0x13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(c.words);
        cpu.d[0] = 0xFFFFFFFF;
        cpu.d[1] = 0x1234FF81;
        cpu.d[2] = 0x00018000;
        cpu.d[4] = 0;
        cpu.d[5] = 0x5555AAAA;
        cpu.a[1] = 0x12345600;
        cpu.a[3] = 0x7FFF8000;
        cpu.sr = 0x2713;
        run(0);
        expect(c.after);
        EXPECT_EQ(cpu.sr & 0x1F, c.ccr);
    }
}

// Memory from 0x1F00 to 0x20FF holds 0x8000 | address in every word.
TEST_F(Move, RegisterInterplay) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t a3;
        std::vector<Check> after;
    } const cases[] = {
        {"MOVE.W (A3)+,(A3)+", {0x36DB}, 0x2000, {reg(11, 0x2004), mem16(0x2002, 0xA000)}},
        {"MOVE.L (A3)+,(A3)+", {0x26DB}, 0x2000, {reg(11, 0x2008), mem32(0x2004, 0xA000A002)}},
        {"MOVE.W -(A3),(A3)+", {0x36E3}, 0x2000, {reg(11, 0x2000), mem16(0x2000, 0xA000), mem16(0x1FFE, 0x9FFE)}},
        {"MOVE.L -(A3),(A3)+", {0x26E3}, 0x2000, {reg(11, 0x2000), mem32(0x1FFC, 0x9FFC9FFE)}},
        {"MOVE.W A3,-(A3)", {0x370B}, 0x2000, {reg(11, 0x1FFE), mem16(0x1FFE, 0x2000)}},
        {"MOVE.L A3,-(A3)", {0x270B}, 0x2000, {reg(11, 0x1FFC), mem32(0x1FFC, 0x00002000)}},
        {"MOVEA.W (A3)+,A3 keeps the value", {0x365B}, 0x2000, {reg(11, 0xFFFFA000)}},
        {"MOVEA.L (A3)+,A3 keeps the value", {0x265B}, 0x2000, {reg(11, 0xA000A002)}},
        {"MOVEA.W -(A3),A3", {0x3663}, 0x2000, {reg(11, 0xFFFF9FFE)}},
        {"MOVEA.L -(A3),A3", {0x2663}, 0x2000, {reg(11, 0x9FFC9FFE)}},
        {"MOVE.W d8(A3,A3.W),D0", {0x3033, 0xB010}, 0x0F80, {reg(0, 0xCAFE9F10)}},
        {"MOVE.L D0,d8(A3,A3.L)", {0x2780, 0xB810}, 0x0F80, {reg(11, 0x0F80), mem32(0x1F10, 0xCAFEF00D)}},
        {"MOVEA.L d8(A3,A3.L),A3", {0x2673, 0xB810}, 0x0F80, {reg(11, 0x9F109F12)}},
        {"MOVE.W d16(A3),d16(A3) from the old A3", {0x376B, 0x0002, 0x0010}, 0x2000,
         {reg(11, 0x2000), mem16(0x2010, 0xA002)}},
        {"MOVE.W (A7)+,D0", {0x301F}, 0, {reg(15, 0x2042), reg(0, 0xCAFEA040)}},
        {"MOVE.L -(A7),D0", {0x2027}, 0, {reg(15, 0x203C), reg(0, 0xA03CA03E)}},
        {"MOVE.W D0,-(A7)", {0x3F00}, 0, {reg(15, 0x203E), mem16(0x203E, 0xF00D)}},
        {"MOVE.L D0,(A7)+", {0x2EC0}, 0, {reg(15, 0x2044), mem32(0x2040, 0xCAFEF00D)}},
        {"MOVEA.W (A7)+,A0", {0x305F}, 0, {reg(15, 0x2042), reg(8, 0xFFFFA040)}},
        {"MOVEA.L -(A7),A1", {0x2267}, 0, {reg(15, 0x203C), reg(9, 0xA03CA03E)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        resetAt(0x1000);
        for (uint32_t a = 0x1F00; a < 0x2100; a += 2)
            poke16(a, static_cast<uint16_t>(0x8000 | a));
        program(0x1000, c.words);
        cpu.a[3] = c.a3;
        cpu.a[7] = 0x2040;
        cpu.d[0] = 0xCAFEF00D;
        run(0);
        expect(c.after);
    }
}

TEST_F(Move, RegisterStepsOfByteMoves) {
    struct Case {
        const char* name;
        uint16_t op;
        uint32_t a0, a6, a7;
        uint32_t readAt, writeAt;   // RAM addresses; the byte moved is 0x5A
        uint32_t a0After, a6After, a7After;
    } cases[] = {
        {"(A0)+,(A0)", 0x1098, 0x2001, 0, 0x9000, 0x2001, 0x2002, 0x2002, 0, 0x9000},
        {"(A0)+,(A0)+", 0x10D8, 0x2001, 0, 0x9000, 0x2001, 0x2002, 0x2003, 0, 0x9000},
        {"-(A0),-(A0)", 0x1120, 0x2004, 0, 0x9000, 0x2003, 0x2002, 0x2002, 0, 0x9000},
        {"(A7)+,D0", 0x101F, 0, 0, 0x9000, 0x9000, 0, 0, 0, 0x9002},
        {"-(A7),D0", 0x1027, 0, 0, 0x9000, 0x8FFE, 0, 0, 0, 0x8FFE},
        {"(A6)+,D0", 0x101E, 0, 0x3000, 0x9000, 0x3000, 0, 0, 0x3001, 0x9000},
        {"D0,-(A7)", 0x1F00, 0, 0, 0x9000, 0, 0x8FFE, 0, 0, 0x8FFE},
        {"D0,(A7)+", 0x1EC0, 0, 0, 0x9000, 0, 0x9000, 0, 0, 0x9002},
        {"D0,-(A6)", 0x1D00, 0, 0x3000, 0x9000, 0, 0x2FFF, 0, 0x2FFF, 0x9000},
        {"(A0)+,D0 wraps", 0x1018, 0xFFFFFFFF, 0, 0x9000, 0, 0, 0, 0, 0x9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({c.op});
        cpu.a[0] = c.a0;
        cpu.a[6] = c.a6;
        cpu.a[7] = c.a7;
        cpu.d[0] = 0x5A;
        if (c.readAt && c.readAt < kRamSize)
            pokeByteRaw(c.readAt, 0x5A);
        run(0);
        if (c.writeAt) {
            EXPECT_EQ(peek8(c.writeAt), 0x5A);
        }
        if (c.readAt) {
            EXPECT_EQ(cpu.d[0] & 0xFF, 0x5Au);
        }
        EXPECT_EQ(cpu.a[0], c.a0After);
        EXPECT_EQ(cpu.a[6], c.a6After);
        EXPECT_EQ(cpu.a[7], c.a7After);
    }
}

// Addresses wrap at 32 bits, the region lists see the low 24, and an
// address register keeps all 32. Each case's first region access:
TEST_F(Move, AddressArithmetic) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t a0;
        char kind;
        uint32_t address;
        uint32_t a0After;
    } const cases[] = {
        {"MOVE.W $8000.W,D0", {0x3038, 0x8000}, 0, 'r', 0xFF8000, 0},
        {"MOVEA.W $8000.W,A1", {0x3278, 0x8000}, 0, 'r', 0xFF8000, 0},
        {"MOVE.L D0,$8000.W", {0x21C0, 0x8000}, 0, 'w', 0xFF8000, 0},
        {"MOVE.L D0,$FFFF8000.L", {0x23C0, 0xFFFF, 0x8000}, 0, 'w', 0xFF8000, 0},
        {"MOVE.W $12FF8004.L,D0", {0x3039, 0x12FF, 0x8004}, 0, 'r', 0xFF8004, 0},
        {"MOVE.W D0,$40(A0)", {0x3140, 0x0040}, 0xFFFF8200, 'w', 0xFF8240, 0xFFFF8200},
        {"MOVE.W (A0)+,D0 wraps to 0", {0x3018}, 0xFFFFFFFE, 'r', 0xFFFFFE, 0},
        {"MOVE.L D0,-(A0) borrows into the top byte", {0x2100}, 0x01000000, 'w', 0xFFFFFC, 0x00FFFFFC},
        {"MOVE.L (A0)+,D0 carries the top byte", {0x2018}, 0x12FF8000, 'r', 0xFF8000, 0x12FF8004},
        {"MOVEA.L (A0)+,A1 carries the top byte", {0x2258}, 0x12FF8000, 'r', 0xFF8000, 0x12FF8004},
        {"MOVE.W d16(PC),D0 from the extension word", {0x303A, 0x8000}, 0, 'r', 0xFF9002, 0},
        {"MOVE.L d8(PC,A0.L),D0", {0x203B, 0x8810}, 0xFF8000, 'r', 0xFF9012, 0xFF8000},
        {"MOVEA.W d16(PC),A1", {0x327A, 0x8000}, 0, 'r', 0xFF9002, 0},
        {"MOVE.W d16(PC),4(A0) bases on the source word", {0x317A, 0x8000, 0x0004}, 0xFF8100, 'r', 0xFF9002,
         0xFF8100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(c.words);
        cpu.a[0] = c.a0;
        run(0);
        ASSERT_FALSE(accesses.empty());
        EXPECT_EQ(accesses[0].kind, c.kind);
        EXPECT_EQ(accesses[0].address, c.address);
        EXPECT_EQ(cpu.a[0], c.a0After);
        EXPECT_EQ(cpu.pc, 0x1000u + 2 * c.words.size()); // no fault
    }
}

// ---- the prefetch capture -------------------------------------------------

// MOVE.L D6,(A6) at 0x1000 stores over the words of the instruction at
// 0x1002 and so takes the capture there: which words does it then see?
TEST_F(Move, WordsTakenFromTheCaptureAfterAStoreIntoThem) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words; // at 0x1002
        uint32_t storeAt;
        uint32_t stored;
        std::vector<Check> after;
    } const cases[] = {
        {"MOVE.W #imm,D0 uses the old immediate", {0x303C, 0x1111}, 0x1004, 0x22223333, {reg(0, 0xFFFF1111)}},
        {"MOVE.L #imm,D0: old high word, new low word", {0x203C, 0x1111, 0x4444}, 0x1004, 0x22223333,
         {reg(0, 0x11113333)}},
        {"MOVE.W abs.L,D0: old high word, new low word", {0x3039, 0x0000, 0x3000}, 0x1004, 0x00013002,
         {reg(0, 0xFFFF6B6B)}},
        {"MOVE.L abs.L,D0: old high word, new low word", {0x2039, 0x0000, 0x3000}, 0x1004, 0x00013002,
         {reg(0, 0x6B6B0000)}},
        {"MOVE.W D1,abs.L: old high word, new low word", {0x33C1, 0x0000, 0x3100}, 0x1004, 0x00013102,
         {mem16(0x3102, 0xBEEF), mem16(0x3100, 0)}},
        {"MOVEA.W #imm,A0 reads its immediate from memory", {0x307C, 0x1111}, 0x1004, 0x82223333,
         {reg(8, 0xFFFF8222)}},
        {"MOVEA.L #imm,A0: old high word, new low word", {0x207C, 0x1111, 0x4444}, 0x1004, 0x22223333,
         {reg(8, 0x11113333)}},
        {"MOVE.W D1,d16(A1): the first extension word from the capture", {0x3341, 0x0010}, 0x1004, 0x00204E71,
         {mem16(0x3110, 0xBEEF), mem16(0x3120, 0)}},
        {"MOVE.W d16(A2),d16(A1): the destination's word from memory", {0x336A, 0x0000, 0x0010}, 0x1004,
         0x00020020, {mem16(0x3120, 0x7777), mem16(0x3110, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({0x2C86}); // MOVE.L D6,(A6)
        program(0x1002, c.words);
        poke16(0x3000, 0x5A5A);
        poke16(0x3002, 0x6B6B);
        poke16(0x13002, 0x7C7C);
        poke16(0x3200, 0x7777);
        poke16(0x3202, 0x8888);
        cpu.a[6] = c.storeAt;
        cpu.d[6] = c.stored;
        cpu.d[0] = 0xFFFFFFFF;
        cpu.d[1] = 0x0000BEEF;
        cpu.a[1] = 0x3100;
        cpu.a[2] = 0x3200;
        run(0);
        ASSERT_EQ(peek32(c.storeAt), c.stored);
        run(0);
        expect(c.after);
    }
}

// A store over the next instruction's opcode: MOVE.W D0,D1 (0x3200) becomes
// MOVE.W D0,D2 (0x3400). Only a memory source to an absolute long address
// drops the capture, so only then does the new opcode run.
TEST_F(Move, AbsoluteLongDestinationDropsTheCaptureOnlyForAMemorySource) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words; // at 0x1000; the next instruction follows
        bool newOpcodeRuns;
    } const cases[] = {
        {"MOVE.B D0,abs.L", {0x13C0, 0x0000, 0x1006}, false},
        {"MOVE.B (A0),abs.L", {0x13D0, 0x0000, 0x1006}, true},
        {"MOVE.W D0,abs.L", {0x33C0, 0x0000, 0x1006}, false},
        {"MOVE.W #imm,abs.L", {0x33FC, 0x3400, 0x0000, 0x1008}, false},
        {"MOVE.W (A0),abs.L", {0x33D0, 0x0000, 0x1006}, true},
        {"MOVE.W (A0),abs.W", {0x31D0, 0x1004}, false},
        {"MOVE.L D0,abs.L", {0x23C0, 0x0000, 0x1006}, false},
        {"MOVE.L #imm,abs.L", {0x23FC, 0x3400, 0x4E71, 0x0000, 0x100A}, false},
        {"MOVE.L d16(A0),abs.L", {0x23E8, 0x0000, 0x0000, 0x1008}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t next = startFresh(c.words);
        program(next, {0x3200, 0x4E71}); // MOVE.W D0,D1; NOP
        const bool isByte = (c.words[0] >> 12) == 1;
        cpu.d[0] = isByte ? 0x34 : (c.words[0] >> 12) == 3 ? 0x3400 : 0x34004E71;
        cpu.a[0] = 0x3000;
        poke32(0x3000, 0x34004E71);
        cpu.d[1] = cpu.d[2] = 0xFFFFFFFF;
        run(0);
        ASSERT_EQ(peek16(next), 0x3400);
        run(0);
        EXPECT_EQ(cpu.d[2] != 0xFFFFFFFF, c.newOpcodeRuns);
        EXPECT_EQ(cpu.d[1] != 0xFFFFFFFF, !c.newOpcodeRuns);
    }
}

// ---- faults -----------------------------------------------------------------

// Supervisor mode, SSP 0x10000. A0 and A1 as given, D0 = 0xFFFF8000,
// D1 = 0. The frame of the (first) fault is checked; `after` holds the
// rest. A source read that faults hands back (opcode & 0xFFE0) | 5.
TEST_F(Move, Faults) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t a0, a1;
        bool callbackFault; // the region callback asks for a bus error
        int vector;
        uint32_t stackedPc, accessAddress;
        int stackedCcr;     // -1: not checked
        int charged, nominal;
        int frames;
        std::vector<Check> after;
    } const cases[] = {
        {"MOVE.W (A0),D0, A0 odd", {0x3010}, 0x3001, 0, false, 3, 0x1002, 0x3001, -1, 64, 8, 1,
         {reg(0, 0xFFFF3005)}},
        {"MOVE.W (A0)+,D0, A0 odd", {0x3018}, 0x3001, 0, false, 3, 0x1002, 0x3001, -1, 64, 8, 1,
         {reg(8, 0x3001), reg(0, 0xFFFF3005)}},
        {"MOVE.W -(A0),D0, A0 odd", {0x3020}, 0x3001, 0, false, 3, 0x1002, 0x2FFF, -1, 68, 10, 1,
         {reg(8, 0x2FFF), reg(0, 0xFFFF3025)}},
        {"MOVE.L (A0)+,D0, A0 odd", {0x2018}, 0x3001, 0, false, 3, 0x1002, 0x3001, 0x00, 68, 12, 1,
         {reg(8, 0x3001), reg(0, 0x2005)}},
        {"MOVE.L -(A0),D0, A0 odd", {0x2020}, 0x3001, 0, false, 3, 0x1002, 0x2FFD, -1, 72, 14, 1,
         {reg(8, 0x2FFD), reg(0, 0x2025)}},
        {"MOVE.W d16(A0),D0, odd", {0x3028, 0x0002}, 0x3001, 0, false, 3, 0x1004, 0x3003, -1, 68, 12, 1, {}},
        {"MOVE.L d8(A0,D1),D0, odd", {0x2030, 0x1000}, 0x3001, 0, false, 3, 0x1004, 0x3001, -1, 76, 18, 1, {}},
        {"MOVE.W abs.W,D0, odd", {0x3038, 0x3001}, 0, 0, false, 3, 0x1004, 0x3001, -1, 68, 12, 1, {}},
        {"MOVE.L abs.L,D0, odd", {0x2039, 0x0000, 0x3001}, 0, 0, false, 3, 0x1006, 0x3001, -1, 76, 20, 1, {}},
        {"MOVE.W d16(PC),D0, odd", {0x303A, 0x0001}, 0, 0, false, 3, 0x1004, 0x1003, -1, 68, 12, 1, {}},
        {"MOVE.L d8(PC,D1),D0, odd", {0x203B, 0x1001}, 0, 0, false, 3, 0x1004, 0x1003, -1, 76, 18, 1, {}},
        {"MOVEA.W (A0)+,A1, A0 odd", {0x3258}, 0x3001, 0, false, 3, 0x1002, 0x3001, -1, 64, 8, 1,
         {reg(8, 0x3001), reg(9, 0x3245)}},
        {"MOVEA.L -(A0),A1, A0 odd", {0x2260}, 0x3001, 0, false, 3, 0x1002, 0x2FFD, -1, 72, 14, 1,
         {reg(8, 0x2FFD), reg(9, 0x2265)}},
        // A failed read never becomes A7; the count is charged all the same.
        {"MOVEA.L (A0),A7, A0 odd", {0x2E50}, 0x3001, 0, false, 3, 0x1002, 0x3001, -1, 68, 12, 1, {}},
        {"MOVEA.W -(A0),A7, A0 odd", {0x3E60}, 0x3001, 0, false, 3, 0x1002, 0x2FFF, -1, 68, 10, 1,
         {reg(8, 0x2FFF)}},
        {"MOVE.W (A0)+,D0, callback bus error", {0x3018}, 0xFF8000, 0, true, 2, 0x1002, 0xFF8000, -1, 64, 8, 1,
         {reg(8, 0xFF8002), reg(0, 0xFFFF3005)}},
        {"MOVEA.L (A0)+,A1, callback bus error", {0x2258}, 0xFF8000, 0, true, 2, 0x1002, 0xFF8000, -1, 68, 12, 1,
         {reg(8, 0xFF8004), reg(9, 0x2245)}},
        // Destination faults stack the flags the MOVE has just set.
        {"MOVE.W D0,(A1), A1 odd", {0x3280}, 0, 0x3001, false, 3, 0x1002, 0x3001, 0x08, 64, 8, 1, {}},
        {"MOVE.W D0,(A1)+, A1 odd", {0x32C0}, 0, 0x3001, false, 3, 0x1002, 0x3001, 0x08, 64, 8, 1,
         {reg(9, 0x3001)}},
        {"MOVE.L D0,-(A1), A1 odd", {0x2300}, 0, 0x3001, false, 3, 0x1002, 0x2FFD, 0x08, 68, 12, 1,
         {reg(9, 0x2FFD)}},
        {"MOVE.L D1,$1001.L", {0x23C1, 0x0000, 0x1001}, 0, 0, false, 3, 0x1006, 0x1001, 0x04, 76, 20, 1, {}},
        {"MOVE.B D0,(A1), unmapped", {0x1280}, 0, 0x200000, false, 2, 0x1002, 0x200000, 0x04, 64, 8, 1, {}},
        {"MOVE.W D0,(A1), unmapped", {0x3280}, 0, 0x200000, false, 2, 0x1002, 0x200000, 0x08, 64, 8, 1, {}},
        // A long whose high word no record holds drops it; the low word's own
        // write is the access that fails.
        {"MOVE.L D0,(A1), unmapped", {0x2280}, 0, 0x200000, false, 2, 0x1002, 0x200002, 0x08, 68, 12, 1, {}},
        {"MOVE.L D0,(A1), callback bus error", {0x2280}, 0, 0xFF8000, true, 2, 0x1002, 0xFF8000, 0x08, 68, 12, 1,
         {}},
        // A second fault of the same instruction stacks a second frame below
        // the first, with the handler's first word as its PC.
        {"MOVE.L (A0),(A0), A0 odd", {0x2090}, 0x3001, 0, false, 3, 0x1002, 0x3001, -1, 132, 20, 2, {}},
        // After a faulting source read a destination with extension words
        // fetches and writes nothing; the handler runs from its first word.
        {"MOVE.B (A0),16(A1), callback bus error", {0x1350, 0x0010}, 0xFF8000, 0x4000, true, 2, 0x1002, 0xFF8000,
         -1, 72, 16, 1, {mem16(0x4010, 0)}},
        {"MOVE.W (A0),16(A1), A0 odd", {0x3350, 0x0010}, 0x3001, 0x4000, false, 3, 0x1002, 0x3001, -1, 72, 16, 1,
         {mem16(0x4010, 0)}},
        {"MOVE.W (A0),d8(A1,D1), A0 odd", {0x3390, 0x1010}, 0x3001, 0x4000, false, 3, 0x1002, 0x3001, -1, 76, 18, 1,
         {mem16(0x4010, 0)}},
        {"MOVE.L (A0),$4000.L, A0 odd", {0x23D0, 0x0000, 0x4000}, 0x3001, 0, false, 3, 0x1002, 0x3001, -1, 84, 28, 1,
         {mem32(0x4000, 0)}},
        {"MOVE.L 2(A0),$4000.W, odd", {0x21E8, 0x0002, 0x4000}, 0x3001, 0, false, 3, 0x1004, 0x3003, -1, 84, 28, 1,
         {mem32(0x4000, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(c.words);
        cpu.a[0] = c.a0;
        cpu.a[1] = c.a1;
        cpu.d[0] = 0xFFFF8000;
        cpu.d[1] = 0;
        if (c.callbackFault)
            onAccess = [](const Access&) { cpuRequestBusError(); };
        const uint32_t ssp = cpu.a[7];
        EXPECT_EQ(run(0), c.charged);
        EXPECT_EQ(cpu.lastInstructionCycles, c.nominal);
        EXPECT_EQ(cpu.ioMarker, 0u);
        EXPECT_EQ(cpu.a[7], ssp - 14 * c.frames);
        EXPECT_EQ(cpu.pc, vectorHandler(c.vector));
        EXPECT_EQ(peek32(ssp - 4), c.stackedPc);
        EXPECT_EQ(peek16(ssp - 8), c.words[0]);
        EXPECT_EQ(peek32(ssp - 12), c.accessAddress);
        EXPECT_EQ(peek16(ssp - 14), (c.words[0] & 0xFFE0) | 5);
        if (c.stackedCcr >= 0) {
            EXPECT_EQ(peek16(ssp - 6) & 0x1F, static_cast<uint32_t>(c.stackedCcr));
        }
        if (c.frames == 2) {
            EXPECT_EQ(peek32(ssp - 14 - 4), vectorHandler(c.vector));
        }
        expect(c.after);
    }
}

// A long that crosses the end of its record is two accesses of their own.
// After a bus error in either, the value is the failed read's, zero-extended,
// and a low word written after one does not land in the frame.
// The region's last word is 0xFFFFFE, so a long there crosses to 0 (RAM);
// a direct record 0xFF7000-0xFF7FFF just before it crosses into the region.
bool faultOnce;
void faultingWrite(uint32_t, uint32_t, const DataRegion*, int32_t) {
    if (faultOnce)
        cpuRequestBusError();
    faultOnce = false;
}

TEST_F(Move, LongCrossingTheEndOfARecordEndsAtItsFault) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        unsigned reg;      // 0-7 D0-D7, 8-15 A0-A7
        uint32_t value;
        uint32_t faultAt;
    } const cases[] = {
        {"MOVE.L $FFFE.W,D0, high word faults", {0x2038, 0xFFFE}, 0, 0x2025, 0xFFFFFE},
        {"MOVEA.L $FFFE.W,A1, high word faults", {0x2278, 0xFFFE}, 9, 0x2265, 0xFFFFFE},
        {"MOVE.L $FF7FFE.L,D0, low word faults", {0x2039, 0x00FF, 0x7FFE}, 0, 0x2025, 0xFF8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        readWord.insert(readWord.begin(), DataRegion{0xFF7000, 0xFF7FFF, nullptr, ram.data() + 0x5000});
        install();
        resetAt(0x1000);
        program(0x1000, c.words);
        poke16(0x5FFE, 0xAAAA);
        onAccess = [](const Access&) { cpuRequestBusError(); };
        run(0);
        EXPECT_EQ(accesses.size(), 1u);
        EXPECT_EQ(cpu.a[7], 0x10000u - 14); // one frame
        EXPECT_EQ(peek32(0x10000 - 12), c.faultAt);
        EXPECT_EQ(c.reg < 8 ? cpu.d[c.reg] : cpu.a[c.reg - 8], c.value);
    }

    // MOVE.L D0,-(A7) whose high word lands in a callback record ending two
    // bytes short of A7 that asks for a bus error: the low word would fall
    // on the frame's PC.
    SetUp();
    writeWord.insert(writeWord.begin(), DataRegion{0x7F00, 0x7FFD, reinterpret_cast<void*>(&faultingWrite), nullptr});
    install();
    resetAt(0x1000);
    program(0x1000, {0x2F00});
    cpu.a[7] = 0x8000;
    cpu.d[0] = 0xCAFEF00D;
    faultOnce = true;
    run(0);
    EXPECT_EQ(cpu.a[7], 0x8000u - 14);
    EXPECT_EQ(peek32(0x8000 - 12), 0x7FFCu);
    EXPECT_EQ(peek32(0x8000 - 4), 0x1002u);
}

// After a faulting source read, (A7) and (A7)+ are formed from the stack
// pointer that now points at the frame: the run-on write must not land in
// it. -(A7) writes below the frame, which stays as stacked. The whole frame
// is checked: status word, access address, opcode, SR and PC.
TEST_F(Move, RunOnWriteLeavesTheFrameOfASourceFaultAlone) {
    constexpr uint32_t kSsp = 0x10000;
    struct Case {
        const char* name;
        uint16_t op;
        bool user;
        uint32_t a0;        // odd: address error; in the region: its callback asks for a bus error
        uint32_t below;     // -(A7): the long under the frame after the write, else 0
    } const cases[] = {
        {"MOVE.B (A0),(A7), bus error", 0x1E90, false, 0xFF8000, 0},
        {"MOVE.B (A0),(A7)+, user, bus error", 0x1ED0, true, 0xFF8000, 0},
        {"MOVE.W (A0),(A7)+, odd", 0x3ED0, false, 0x3001, 0},
        {"MOVE.L (A0),(A7)+, odd", 0x2ED0, false, 0x3001, 0},
        {"MOVE.L (A0),(A7), user, odd", 0x2E90, true, 0x3001, 0},
        {"MOVE.L (A0),(A7)+, user, bus error", 0x2ED0, true, 0xFF8000, 0},
        {"MOVE.L (A0),-(A7), odd", 0x2F10, false, 0x3001, 0x2F05},
        {"MOVE.W (A0),-(A7), user, odd", 0x3F10, true, 0x3001, 0x5A5A3F05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({c.op}, c.user ? 0x0000 : 0x2700);
        for (uint32_t a = kSsp - 32; a < kSsp; a += 2)
            poke16(a, 0x5A5A);
        if (c.user) {
            cpu.a[7] = 0x8000;
            cpu.ASP = kSsp;
        }
        cpu.a[0] = c.a0;
        if (c.a0 & 0xFF0000)
            onAccess = [](const Access&) { cpuRequestBusError(); };
        run(0);
        EXPECT_EQ(cpu.a[7], kSsp - 14);
        EXPECT_EQ(peek16(kSsp - 14), (c.op & 0xFFE0) | 5);
        EXPECT_EQ(peek32(kSsp - 12), c.a0);
        EXPECT_EQ(peek16(kSsp - 8), c.op);
        EXPECT_EQ(peek16(kSsp - 6), c.user ? 0x0000 : 0x2700);
        EXPECT_EQ(peek32(kSsp - 4), 0x1002u);
        EXPECT_EQ(peek32(kSsp - 18), c.below ? c.below : 0x5A5A5A5A);
    }
}

// ---- the stack pointer after a fault ------------------------------------

// Memory beyond the RAM record reached through callbacks alone, one address
// of which answers its first access with a bus error; the stacks can live
// in it.
constexpr uint32_t kWindowLow = 0x100000, kWindowHigh = 0x100FFF;
uint8_t windowBytes[kWindowHigh - kWindowLow + 1]; // in the 68000's byte order
uint32_t poisoned;

uint32_t windowAccess(uint32_t a, uint32_t v, int size, bool write) {
    if (a == poisoned) {
        poisoned = 0;
        cpuRequestBusError();
    }
    uint8_t* p = &windowBytes[a - kWindowLow];
    if (write) {
        p[0] = static_cast<uint8_t>(size == 1 ? v : v >> 8);
        if (size == 2)
            p[1] = static_cast<uint8_t>(v);
        return 0;
    }
    return size == 1 ? p[0] : (uint32_t{p[0]} << 8) | p[1];
}
uint32_t windowReadByte(uint32_t a, const DataRegion*, int32_t) { return windowAccess(a, 0, 1, false); }
uint32_t windowReadWord(uint32_t a, const DataRegion*, int32_t) { return windowAccess(a, 0, 2, false); }
void windowWriteByte(uint32_t a, uint32_t v, const DataRegion*, int32_t) { windowAccess(a, v, 1, true); }
void windowWriteWord(uint32_t a, uint32_t v, const DataRegion*, int32_t) { windowAccess(a, v, 2, true); }

// Once an access has faulted, the instruction never moves the active A7
// off the frame: a step formed from the user stack pointer before the fault
// goes to the user stack pointer, every other step of A7 is dropped, and a
// failed read never becomes A7. The bus and address error handler drops the
// frame's extra words and returns with RTE; execution must come back to the
// loop after the instruction with both stack pointers where they belong.
TEST_F(Move, StackPointerAfterAFaultLetsTheHandlerReturn) {
    constexpr uint32_t kSsp = kWindowLow + 0x800, kUsp = kWindowLow + 0x400, kSource = kWindowLow + 0x100;
    constexpr uint32_t kHandler = 0x3000;
    struct Case {
        const char* name;
        std::vector<uint16_t> words; // at 0x1000
        bool user;
        uint32_t a0;
        uint32_t poison;             // address that answers with a bus error, 0 none
        uint32_t a7After;            // the active A7 once back in the loop
    } const cases[] = {
        {"MOVE.B (A7)+,D0, supervisor, read fault", {0x101F}, false, 0, kSsp, kSsp},
        {"MOVE.W (A7)+,D0, supervisor, read fault", {0x301F}, false, 0, kSsp, kSsp},
        {"MOVE.L -(A7),D0, supervisor, read fault", {0x2027}, false, 0, kSsp - 4, kSsp},
        {"MOVE.B (A7)+,D0, user, read fault", {0x101F}, true, 0, kUsp, kUsp + 2},
        {"MOVE.L (A7)+,D0, user, read fault", {0x201F}, true, 0, kUsp, kUsp + 4},
        {"MOVE.B (A0),-(A7), user, source fault", {0x1F10}, true, kSource, kSource, kUsp},
        {"MOVE.B (A0),(A7)+, user, source fault", {0x1ED0}, true, kSource, kSource, kUsp},
        {"MOVE.W (A0),-(A7), user, source odd", {0x3F10}, true, kSource + 1, 0, kUsp},
        {"MOVE.L (A0),(A7)+, user, source fault", {0x2ED0}, true, kSource, kSource, kUsp},
        {"MOVE.W D0,-(A7), supervisor, write fault", {0x3F00}, false, 0, kSsp - 2, kSsp},
        {"MOVE.L D0,(A7)+, supervisor, write fault", {0x2EC0}, false, 0, kSsp, kSsp},
        {"MOVE.W D0,-(A7), user, write fault", {0x3F00}, true, 0, kUsp - 2, kUsp - 2},
        {"MOVE.L D0,(A7)+, user, write fault", {0x2EC0}, true, 0, kUsp, kUsp + 4},
        {"MOVEA.L (A0),A7, supervisor, source odd", {0x2E50}, false, kSource + 1, 0, kSsp},
        {"MOVEA.W (A0),A7, supervisor, read fault", {0x3E50}, false, kSource, kSource, kSsp},
        {"MOVEA.W (A0),A7, user, source odd", {0x3E50}, true, kSource + 1, 0, kUsp},
        {"MOVEA.L (A7)+,A7, user, read fault", {0x2E5F}, true, 0, kUsp, kUsp + 4},
        {"ORI.B #1,(A7)+, supervisor, read fault", {0x001F, 0x0001}, false, 0, kSsp, kSsp},
        {"ORI.W #1,-(A7), user, read fault", {0x0067, 0x0001}, true, 0, kUsp - 2, kUsp - 2},
        {"BSET D0,(A7)+, supervisor, read fault", {0x01DF}, false, 0, kSsp, kSsp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const DataRegion rb{kWindowLow, kWindowHigh, reinterpret_cast<void*>(&windowReadByte), nullptr};
        const DataRegion rw{kWindowLow, kWindowHigh, reinterpret_cast<void*>(&windowReadWord), nullptr};
        readByte.insert(readByte.begin(), rb);
        readWord.insert(readWord.begin(), rw);
        userReadWord.insert(userReadWord.begin(), rw);
        writeByte.insert(writeByte.begin(),
                         DataRegion{kWindowLow, kWindowHigh, reinterpret_cast<void*>(&windowWriteByte), nullptr});
        writeWord.insert(writeWord.begin(),
                         DataRegion{kWindowLow, kWindowHigh, reinterpret_cast<void*>(&windowWriteWord), nullptr});
        install();
        poisoned = 0;
        resetAt(0x1000, c.user ? 0x0000 : 0x2700);
        const uint32_t loop = program(0x1000, c.words);
        program(loop, {0x4EF8, static_cast<uint16_t>(loop)}); // JMP loop.W
        // MOVE.L (A7)+,D7 twice drops the status word, access address and
        // instruction word; RTE takes SR and PC.
        program(kHandler, {0x2E1F, 0x2E1F, kRte});
        poke32(2 * 4, kHandler);
        poke32(3 * 4, kHandler);
        if (c.user) {
            cpu.a[7] = kUsp;
            cpu.ASP = kSsp;
        } else {
            cpu.a[7] = kSsp;
        }
        cpu.a[0] = c.a0;
        cpu.d[0] = 0;
        poisoned = c.poison;
        run(400);
        EXPECT_EQ(poisoned, 0u);        // the fault was taken
        EXPECT_EQ(cpu.d[7] & 0xFFFF, c.words[0]); // popped by the handler: this instruction's frame
        EXPECT_EQ(cpu.pc, loop);
        EXPECT_EQ((cpu.sr & 0x2000) != 0, !c.user);
        EXPECT_EQ(cpu.a[7], c.a7After);
        if (c.user) {
            EXPECT_EQ(cpu.ASP, kSsp);
        }
    }
}

// Lines 1 to 3: every served opcode reaches a built handler, the rest of
// the lines the illegal-instruction handler. Register fields come from the
// opcode, so a line has one handler per source form and destination form.
TEST_F(Move, EveryServedOpcodeOfLinesOneToThreeHasABuiltHandler) {
    const struct {
        OpFamily family;
        size_t handlers;
    } lines[] = {
        {OpFamily::MoveByte, 12 * 8},
        {OpFamily::MoveLong, 12 * 8 + 12},
        {OpFamily::MoveWord, 12 * 8 + 12},
    };
    for (size_t line = 0; line < 3; ++line) {
        SCOPED_TRACE(opFamilyName(lines[line].family));
        std::set<OpHandler> handlers;
        for (uint32_t op = 0x1000 * (line + 1); op < 0x1000 * (line + 2); ++op) {
            const OpFamily f = opcodeFamily(static_cast<uint16_t>(op));
            if (f == OpFamily::Illegal) {
                ASSERT_EQ(opcodeTable[op], resolveIllegal(static_cast<uint16_t>(op))) << std::hex << op;
                continue;
            }
            ASSERT_EQ(f, lines[line].family) << std::hex << op;
            handlers.insert(opcodeTable[op]);
        }
        EXPECT_EQ(handlers.size(), lines[line].handlers);
    }
}

TEST_F(Move, IllegalNeighboursTrap) {
    for (uint16_t op : {0x1040, 0x107F, 0x103D, 0x15C0, 0x1E48, 0x1FC0, 0x203D, 0x207F, 0x25C0, 0x27FC, 0x303E,
                        0x307D, 0x35C0, 0x3FFF})
        expectIllegal(op);
}

} // namespace
} // namespace korvo::test
