// OR, SUB and SUBA: the cycle time of every access through a callback
// region, charges and counts per form and size, flags, register steps and
// index words, the capture, and the instruction's end at a faulting access.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/support/line8_9_fixture.h"

namespace korvo::test {
namespace {

class Line89Alu : public Line89Fixture {};

constexpr uint16_t kOr = 0x8000, kSub = 0x9000;
constexpr int kSizes[] = {1, 2, 4};

const char* lineName(uint16_t line) { return line == kOr ? "OR" : "SUB"; }

// Every source form; the memory forms reach the recording region with
// A0 = 0xFF8010 and D1 = 0. The cycle figures are the 68000 core's tables
// for byte/word and long.
struct Form {
    const char* name;
    unsigned mode, reg;
    std::vector<uint16_t> ext; // a long immediate gets a second word
    bool callback;             // its operand lies in the recording region
    int before[2];             // <ea>,Dn: charged before the read (-1: no read)
    int total[2];              // <ea>,Dn: charged in all
    int count[2];              // <ea>,Dn: lastInstructionCycles
    int rmwBefore[2];          // Dn,<ea>: charged before the read (-1: no such form)
    int rmwTotal[2];
    int subaCount[2];          // SUBA.W, SUBA.L
};
const Form kForms[] = {
    {"D3", 0, 3, {}, false, {-1, -1}, {4, 8}, {4, 8}, {-1, -1}, {0, 0}, {8, 8}},
    {"A3", 1, 3, {}, false, {-1, -1}, {4, 8}, {4, 8}, {-1, -1}, {0, 0}, {8, 8}},
    {"(A0)", 2, 0, {}, true, {4, 8}, {8, 16}, {8, 14}, {8, 12}, {12, 20}, {12, 14}},
    {"(A0)+", 3, 0, {}, true, {4, 8}, {8, 16}, {8, 14}, {8, 12}, {12, 20}, {12, 14}},
    {"-(A0)", 4, 0, {}, true, {8, 12}, {12, 20}, {10, 16}, {12, 16}, {16, 24}, {14, 16}},
    {"d16(A0)", 5, 0, {0x0002}, true, {8, 12}, {12, 20}, {12, 18}, {12, 16}, {16, 24}, {16, 18}},
    {"d8(A0,D1)", 6, 0, {0x1004}, true, {12, 16}, {16, 24}, {14, 20}, {16, 20}, {20, 28}, {18, 22}},
    {"abs.W", 7, 0, {0x8020}, true, {8, 12}, {12, 20}, {12, 18}, {12, 16}, {16, 24}, {16, 18}},
    {"abs.L", 7, 1, {0x00FF, 0x8030}, true, {12, 16}, {16, 24}, {16, 22}, {16, 20}, {20, 28}, {20, 22}},
    {"d16(PC)", 7, 2, {0x0100}, false, {8, 12}, {12, 20}, {12, 18}, {-1, -1}, {0, 0}, {16, 18}},
    {"d8(PC,D1)", 7, 3, {0x1010}, false, {12, 16}, {16, 24}, {14, 20}, {-1, -1}, {0, 0}, {18, 20}},
    {"#imm", 7, 4, {0x1234}, false, {-1, -1}, {8, 16}, {8, 16}, {-1, -1}, {0, 0}, {12, 16}},
};

std::vector<uint16_t> extensionWords(const Form& f, int size) {
    std::vector<uint16_t> ext = f.ext;
    if (f.mode == 7 && f.reg == 4 && size == 4)
        ext.push_back(0x5678);
    return ext;
}

// The per-access style: what lies before an access is charged before it,
// wait states come on top and nothing is rounded; the pairing credit passes
// through, and only <ea>,Dn stores a count.
TEST_F(Line89Alu, AccessTimesChargesAndCountsOfEveryForm) {
    for (uint16_t line : {kOr, kSub}) {
        for (int sizeField = 0; sizeField < 3; ++sizeField) {
            const int size = kSizes[sizeField];
            const int big = size == 4;
            const int calls = size == 4 ? 2 : 1;
            for (const Form& f : kForms) {
                for (bool toMemory : {false, true}) {
                    if (toMemory ? f.rmwBefore[0] < 0 : (f.mode == 1 && (size == 1 || line == kOr)))
                        continue;
                    for (int wait : {0, 2}) {
                        SCOPED_TRACE(std::string(lineName(line)) + "." + "BWL"[sizeField] + " " +
                                     (toMemory ? std::string("D2,") + f.name : f.name + std::string(",D2")) +
                                     " wait " + std::to_string(wait));
                        SetUp();
                        resetAt(0x1000);
                        const unsigned opmode = toMemory ? 4 + sizeField : sizeField;
                        const uint32_t end =
                            place(line | 2 << 9 | opmode << 6 | f.mode << 3 | f.reg, extensionWords(f, size));
                        cpu.a[0] = 0xFF8010;
                        cpu.d[1] = 0;
                        cpu.Odometer = 1000;
                        cpu.lastInstructionCycles = kEarlierCount;
                        cpu.pairingCredit = 4;
                        ioWaitStates = wait;
                        const int32_t charged = run(0);

                        const int readCalls = f.callback ? calls : 0;
                        const int writeCalls = toMemory ? calls : 0;
                        ASSERT_EQ(accesses.size(), static_cast<size_t>(readCalls + writeCalls));
                        const int before = toMemory ? f.rmwBefore[big] : f.before[big];
                        for (int i = 0; i < readCalls; ++i) {
                            EXPECT_EQ(accesses[i].kind, 'r');
                            EXPECT_EQ(accesses[i].time, 1000 + before + 4 * i);
                        }
                        for (size_t i = 0; i < accesses.size(); ++i)
                            EXPECT_EQ(accesses[i].ioMarker != 0, i > 0); // the first I/O access sees 0
                        for (int i = 0; i < writeCalls; ++i) {
                            EXPECT_EQ(accesses[readCalls + i].kind, 'w');
                            EXPECT_EQ(accesses[readCalls + i].time, 1000 + before + wait * readCalls + 4 * i);
                        }
                        const int total = toMemory ? f.rmwTotal[big] : f.total[big];
                        EXPECT_EQ(charged, total + wait * (readCalls + writeCalls));
                        EXPECT_EQ(cpu.lastInstructionCycles, toMemory ? kEarlierCount : f.count[big]);
                        EXPECT_EQ(cpu.pairingCredit, 4);
                        EXPECT_EQ(cpu.pc, end);
                        EXPECT_EQ(cpu.ioMarker, 0u);
                    }
                }
            }
        }
    }
}

// SUBA: its read at the instruction's start, then the count, rounded with
// any wait states; the credit cleared only by a count on the grid.
TEST_F(Line89Alu, SubaReadsAtTheStartAndChargesItsCountRounded) {
    for (int big = 0; big < 2; ++big) {
        const int size = big ? 4 : 2;
        for (const Form& f : kForms) {
            for (int wait : {0, 2}) {
                SCOPED_TRACE(std::string("SUBA.") + "WL"[big] + " " + f.name + " wait " + std::to_string(wait));
                const uint32_t end =
                    placeFresh(0x90C0 | 2 << 9 | big << 8 | f.mode << 3 | f.reg, extensionWords(f, size));
                cpu.a[0] = 0xFF8010;
                cpu.d[1] = 0;
                cpu.Odometer = 1000;
                cpu.pairingCredit = 4;
                ioWaitStates = wait;
                const int32_t charged = run(0);

                const int calls = f.callback ? size / 2 : 0;
                ASSERT_EQ(accesses.size(), static_cast<size_t>(calls));
                for (int i = 0; i < calls; ++i)
                    EXPECT_EQ(accesses[i].time, 1000 + 4 * i);
                const int n = f.subaCount[big];
                EXPECT_EQ(charged, (n + wait * calls + 3) & ~3);
                EXPECT_EQ(cpu.lastInstructionCycles, n);
                EXPECT_EQ(cpu.pairingCredit, n % 4 == 0 ? 0 : 4);
                EXPECT_EQ(cpu.pc, end);
            }
        }
    }
}

// The same operation into a data register and into memory. CCR: X N Z V C.
TEST_F(Line89Alu, ResultsAndFlags) {
    struct Case {
        const char* name;
        uint16_t line;
        int size;
        uint32_t dst, src, ccrIn, result, ccrOut;
    } const cases[] = {
        {"SUB byte 0 - 1, upper bits kept", kSub, 1, 0x12345600, 0xFFFFFF01, 0x00, 0x123456FF, 0x19},
        {"SUB byte 0x80 - 1 overflows", kSub, 1, 0x80, 0x01, 0x1F, 0x7F, 0x02},
        {"SUB byte equal", kSub, 1, 0xAB42, 0x42, 0x11, 0xAB00, 0x04},
        {"SUB word 0x7FFF - 0xFFFF", kSub, 2, 0x7FFF, 0xFFFF, 0x00, 0x8000, 0x1B},
        {"SUB word 0x8000 - 1, upper word kept", kSub, 2, 0xABCD8000, 0x00000001, 0x1F, 0xABCD7FFF, 0x02},
        {"SUB long equal", kSub, 4, 0x12345678, 0x12345678, 0x1B, 0x00000000, 0x04},
        {"SUB long borrow", kSub, 4, 0x00000000, 0x00000001, 0x00, 0xFFFFFFFF, 0x19},
        {"SUB long overflow", kSub, 4, 0x80000000, 0x00000001, 0x00, 0x7FFFFFFF, 0x02},
        {"OR byte sets N, keeps X and the upper bits", kOr, 1, 0xFFFFFF00, 0x00000080, 0x1F, 0xFFFFFF80, 0x18},
        {"OR word zero: Z from the low word only", kOr, 2, 0xFFFF0000, 0x00000000, 0x13, 0xFFFF0000, 0x14},
        {"OR long clears V and C", kOr, 4, 0x80000001, 0x80000001, 0x03, 0x80000001, 0x08},
        {"OR byte without X", kOr, 1, 0x0F, 0xF0, 0x04, 0xFF, 0x08},
    };
    for (const Case& c : cases) {
        for (bool toMemory : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (toMemory ? " to memory" : " to D0"));
            SetUp();
            resetAt(0x1000, 0x2700 | c.ccrIn);
            const unsigned sizeField = c.size == 1 ? 0 : c.size == 2 ? 1 : 2;
            const uint32_t mask = sizeMask(c.size);
            // Dn,(A0) or D1,D0
            place(c.line | (toMemory ? 0x0310 | (4 + sizeField) << 6 : 0x0001 | sizeField << 6));
            cpu.d[1] = c.src;
            cpu.a[0] = 0x3000;
            if (toMemory)
                putOperand(0x3000, c.size, c.dst);
            else
                cpu.d[0] = c.dst;
            run(0);
            if (toMemory) {
                EXPECT_EQ(operand(0x3000, c.size), c.result & mask);
                EXPECT_EQ(cpu.d[1], c.src);
            } else {
                EXPECT_EQ(cpu.d[0], c.result);
            }
            EXPECT_EQ(ccr(), c.ccrOut);
        }
    }
}

// Register steps, wrap-around and index words. The operand 0x05 (at the
// size) is placed where the form must read; D0 starts at 0, so its low bits
// become -5, or the memory operand becomes 5 - D1.
TEST_F(Line89Alu, AddressesAndRegisterSteps) {
    struct Case {
        const char* name;
        uint16_t opcode;
        std::vector<uint16_t> ext;
        int size;
        unsigned reg;              // the address register of the form
        uint32_t regIn, regAfter;
        uint32_t d1;               // index register; source of the memory forms
        uint32_t operandAt;
    } const cases[] = {
        {"SUB.B (A7)+,D0 steps by 2", 0x901F, {}, 1, 7, 0x9000, 0x9002, 1, 0x9000},
        {"SUB.B (A6)+,D0 steps by 1", 0x901E, {}, 1, 6, 0x3000, 0x3001, 1, 0x3000},
        {"SUB.B -(A7),D0 steps by 2", 0x9027, {}, 1, 7, 0x9000, 0x8FFE, 1, 0x8FFE},
        {"SUB.B -(A3),D0 steps by 1", 0x9023, {}, 1, 3, 0x3001, 0x3000, 1, 0x3000},
        {"SUB.L (A2)+,D0 steps by 4", 0x909A, {}, 4, 2, 0x3000, 0x3004, 1, 0x3000},
        {"SUB.B D1,(A7)+ steps by 2", 0x931F, {}, 1, 7, 0x9000, 0x9002, 1, 0x9000},
        {"SUB.B D1,-(A7) steps by 2", 0x9327, {}, 1, 7, 0x9000, 0x8FFE, 1, 0x8FFE},
        {"SUB.B D1,(A3)+ steps by 1", 0x931B, {}, 1, 3, 0x3000, 0x3001, 1, 0x3000},
        {"SUB.W d16(PC),D0 from the extension word", 0x907A, {0x0010}, 2, 0, 0, 0, 1, 0x1012},
        {"SUB.W d8(A0,D1.W),D0 indexes by -1", 0x9070, {0x1000}, 2, 0, 0x3001, 0x3001, 0x0001FFFF, 0x3000},
        {"SUB.W d8(A0,D1.L),D0 indexes by all of D1", 0x9070, {0x1800}, 2, 0, 0x1001, 0x1001, 0x0001FFFF,
         0x21000},
        {"index bits 10-8 change nothing", 0x9070, {0x1702}, 2, 0, 0x3001, 0x3001, 0x0001FFFF, 0x3002},
        {"SUB.L D1,(-4,A2,D1.L) takes D1 twice", 0x93B2, {0x18FC}, 4, 2, 0x3000, 0x3000, 8, 0x3004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        placeFresh(c.opcode, c.ext);
        cpu.a[c.reg] = c.regIn;
        cpu.d[0] = 0;
        cpu.d[1] = c.d1;
        putOperand(c.operandAt, c.size, 5);
        run(0);
        const uint32_t mask = sizeMask(c.size);
        if ((c.opcode & 0x100) == 0)
            EXPECT_EQ(cpu.d[0] & mask, (0u - 5) & mask);
        else
            EXPECT_EQ(operand(c.operandAt, c.size), (5 - c.d1) & mask);
        EXPECT_EQ(cpu.a[c.reg], c.regAfter);
    }
}

TEST_F(Line89Alu, ImmediatesAndPredecrementWrap) {
    resetAt(0x1000);
    place(0x903C, {0x12AB}); // SUB.B #$AB,D0: the high byte is not looked at
    cpu.d[0] = 0x100;
    EXPECT_EQ(run(0), 8);
    EXPECT_EQ(cpu.d[0], 0x155u);

    placeFresh(0x9160); // SUB.W D0,-(A0) from 0 works on 0xFFFFFE
    cpu.a[0] = 0;
    run(0);
    ASSERT_EQ(accesses.size(), 2u);
    EXPECT_EQ(accesses[0].address, 0xFFFFFEu);
    EXPECT_EQ(cpu.a[0], 0xFFFFFFFEu);
}

// SUBA: no flags ever; a step of the source register comes first. Each case
// runs with every flag set and with none.
TEST_F(Line89Alu, SubaResults) {
    struct Case {
        const char* name;
        uint16_t opcode;
        std::vector<uint16_t> ext;
        unsigned reg;           // the register written
        uint32_t regIn;
        int dReg;               // a data register the case sets (-1: none)
        uint32_t dValue;
        uint32_t at, value;     // a long placed in RAM
        uint32_t regAfter;
    } const cases[] = {
        {"SUBA.W #$FFFF,A0 adds 1", 0x90FC, {0xFFFF}, 0, 0x1000, -1, 0, 0, 0, 0x1001},
        {"SUBA.W #$8000,A0 adds $8000", 0x90FC, {0x8000}, 0, 0x1000, -1, 0, 0, 0, 0x9000},
        {"SUBA.W D1,A0 takes the low word", 0x90C1, {}, 0, 0x1000, 1, 0x00018000, 0, 0, 0x9000},
        {"SUBA.L #1,A0 from 0: all 32 bits", 0x91FC, {0, 1}, 0, 0, -1, 0, 0, 0, 0xFFFFFFFF},
        {"SUBA.L A5,A5", 0x9BCD, {}, 5, 0x12345, -1, 0, 0, 0, 0},
        {"SUBA.W A5,A5 from $12345", 0x9ACD, {}, 5, 0x12345, -1, 0, 0, 0, 0x10000},
        {"SUBA.W A5,A5 from $8000", 0x9ACD, {}, 5, 0x8000, -1, 0, 0, 0, 0x10000},
        {"SUBA.W (A0)+,A0", 0x90D8, {}, 0, 0x3000, -1, 0, 0x3000, 0x01000000, 0x2F02},
        {"SUBA.L (A0)+,A0", 0x91D8, {}, 0, 0x3000, -1, 0, 0x3000, 0x00000100, 0x2F04},
        {"SUBA.W -(A3),A3", 0x96E3, {}, 3, 0x3002, -1, 0, 0x3000, 0xFFFE0000, 0x3002},
        {"SUBA.L -(A3),A3", 0x97E3, {}, 3, 0x3004, -1, 0, 0x3000, 0x00000010, 0x2FF0},
        {"SUBA.L 0(A2,A2.L),A2", 0x95F2, {0xA800}, 2, 0x1800, -1, 0, 0x3000, 0x00000100, 0x1700},
        {"SUBA.W (A7)+,A1 steps A7 by 2", 0x92DF, {}, 7, 0x9000, -1, 0, 0, 0, 0x9002},
        {"SUBA.L #8,A7 lowers the active stack only", 0x9FFC, {0, 8}, 7, 0x10000, -1, 0, 0, 0, 0xFFF8},
    };
    for (const Case& c : cases) {
        for (uint32_t flags : {0x00u, 0x1Fu}) {
            SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(flags));
            placeFresh(c.opcode, c.ext, 0x2700 | flags);
            if (c.dReg >= 0)
                cpu.d[c.dReg] = c.dValue;
            if (c.at)
                poke32(c.at, c.value);
            cpu.a[c.reg] = c.regIn;
            const uint32_t asp = cpu.ASP;
            run(0);
            EXPECT_EQ(cpu.a[c.reg], c.regAfter);
            EXPECT_EQ(ccr(), flags);
            EXPECT_EQ(cpu.ASP, asp);
        }
    }
}

// A store by the instruction before into this one's extension words: OR
// and SUB take the old first word, SUBA.W the new one; the second word of a long
// immediate is always read anew. SUB D3,(A2) at 0x1000 changes the words
// at 0x1004 by subtracting 1 from each.
TEST_F(Line89Alu, ImmediatesAfterAStoreIntoThem) {
    struct Case {
        const char* name;
        uint16_t store;            // SUB.W or SUB.L D3,(A2)
        std::vector<uint16_t> next;
        bool toAddress;
        uint32_t expected;         // D0 or A0 after, from 0
    } const cases[] = {
        {"SUB.W #imm,D0 takes the old word", 0x9752, {0x907C, 0x0100}, false, 0x0000FF00},
        {"SUBA.W #imm,A0 takes the new word", 0x9752, {0x90FC, 0x0100}, true, 0xFFFFFF01},
        {"SUB.L #imm,D0: old high word, new low word", 0x9792, {0x90BC, 0x0002, 0x0002}, false, 0xFFFDFFFF},
        {"SUBA.L #imm,A0: old high word, new low word", 0x9792, {0x91FC, 0x0002, 0x0002}, true, 0xFFFDFFFF},
        {"OR.W #imm,D0 takes the old word", 0x9752, {0x807C, 0x0100}, false, 0x00000100},
        {"OR.L #imm,D0: old high word, new low word", 0x9792, {0x80BC, 0x0002, 0x0002}, false, 0x00020001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({c.store});
        program(0x1002, c.next);
        cpu.d[3] = (c.store & 0x80) ? 0x00010001 : 0x0001;
        cpu.a[2] = 0x1004;
        cpu.d[0] = 0;
        cpu.a[0] = 0;
        run(0);
        run(0);
        EXPECT_EQ(c.toAddress ? cpu.a[0] : cpu.d[0], c.expected);
    }
}

// The instruction ends at the faulting access: nothing written, no
// postincrement, a predecrement stands, no further charge or count. D0 =
// 0x1111, the flags X Z C set before; memory operands at 0x3000 are 0.
TEST_F(Line89Alu, FaultingAccessEndsTheInstruction) {
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t a0, a0After;
        bool callbackBusError;     // A0 is in the recording region, whose read asks for one
        int vector;
        int32_t charged;
        uint32_t ccrAfter;         // also in the frame
    } const cases[] = {
        {"SUB.W (A0)+,D0 odd", 0x9058, 0x3001, 0x3001, false, 3, 4 + 56, 0x15},
        {"SUB.W -(A0),D0 odd", 0x9060, 0x3003, 0x3001, false, 3, 8 + 56, 0x15},
        {"SUB.L (A0),D0 odd", 0x9090, 0x3001, 0x3001, false, 3, 8 + 56, 0x15},
        {"SUB.W (A0)+,D0 read asks for a bus error", 0x9058, 0xFF8010, 0xFF8010, true, 2, 4 + 56, 0x15},
        {"SUB.W D0,(A0)+ odd", 0x9158, 0x3001, 0x3001, false, 3, 8 + 56, 0x15},
        {"SUB.W D0,-(A0) odd", 0x9160, 0x3003, 0x3001, false, 3, 12 + 56, 0x15},
        // Unmapped: the read gives 0xFFFF, 0xFFFF - 0x1111 sets N, the write faults.
        {"SUB.W D0,(A0) unmapped", 0x9150, 0x200000, 0x200000, false, 2, 8 + 56, 0x08},
        {"SUB.W D0,(A0)+ unmapped", 0x9158, 0x200000, 0x200000, false, 2, 8 + 56, 0x08},
        {"SUB.W D0,-(A0) unmapped", 0x9160, 0x200002, 0x200000, false, 2, 12 + 56, 0x08},
        {"OR.L (A0)+,D0 odd", 0x8098, 0x3001, 0x3001, false, 3, 8 + 56, 0x15},
        {"OR.L D0,(A0) odd faults at the read", 0x8190, 0x3001, 0x3001, false, 3, 12 + 56, 0x15},
        {"OR.W D0,-(A0) odd", 0x8160, 0x3003, 0x3001, false, 3, 12 + 56, 0x15},
        // 0xFFFF | 0x1111 sets N; OR keeps X.
        {"OR.W D0,(A0) unmapped", 0x8150, 0x200000, 0x200000, false, 2, 8 + 56, 0x18},
        {"OR.W D0,(A0)+ unmapped", 0x8158, 0x200000, 0x200000, false, 2, 8 + 56, 0x18},
        {"SUBA.W (A0)+,A1 odd", 0x92D8, 0x3001, 0x3001, false, 3, 56, 0x15},
        {"SUBA.W -(A0),A1 odd", 0x92E0, 0x3003, 0x3001, false, 3, 56, 0x15},
        {"SUBA.L -(A0),A0 odd", 0x91E0, 0x3005, 0x3001, false, 3, 56, 0x15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t end = startFaultCase(c.opcode);
        cpu.a[0] = c.a0;
        cpu.a[1] = 0x5555;
        cpu.d[0] = 0x1111;
        if (c.callbackBusError)
            onAccess = [](const Access&) { cpuRequestBusError(); };
        EXPECT_EQ(run(0), c.charged);
        EXPECT_EQ(cpu.a[0], c.a0After);
        EXPECT_EQ(cpu.a[1], 0x5555u);
        EXPECT_EQ(cpu.d[0], 0x1111u);
        EXPECT_EQ(peek16(0x3000), 0);
        expectEndedAtFault(end, c.vector, c.ccrAfter, c.a0After);
    }
}

// In user mode a faulting -(A7) lowers the user stack pointer, which the
// exception puts aside; the frame on the supervisor stack stays whole.
TEST_F(Line89Alu, FaultingPredecrementOfTheUserStack) {
    resetAt(0x1000, 0x0000);
    place(0x9067); // SUB.W -(A7),D0
    cpu.a[7] = 0x5001;
    cpu.ASP = 0x10000;
    run(0);
    EXPECT_TRUE(cpu.sr & 0x2000);
    EXPECT_EQ(cpu.a[7], 0x10000u - 14);
    EXPECT_EQ(cpu.ASP, 0x4FFFu);
    EXPECT_EQ(group0Frame(0x10000).pc, 0x1002u);
}

// OR and SUB never store a count when they write memory, and never touch
// the credit, so a taken Bcc.S after them gives back by the count of the
// instruction before: 8 after a count 2 over the grid, 12 otherwise. Every
// operand is 0, so Z is set and BEQ.S is taken.
TEST_F(Line89Alu, BranchAfterAMemoryFormGivesBackByTheInstructionBefore) {
    struct Case {
        const char* name;
        std::vector<uint16_t> program;
        int32_t branch;
    } const cases[] = {
        {"MOVE.B -(A0),D1 (10); SUB.W D0,(A1)", {0x1220, 0x9151, 0x6702}, 8},
        {"MOVE.B (A0),D1 (8); SUB.W D0,(A1)", {0x1210, 0x9151, 0x6702}, 12},
        {"SUB.W -(A0),D1 (10)", {0x9260, 0x6702}, 8},
        {"SUB.W (A0),D1 (8)", {0x9250, 0x6702}, 12},
        {"MOVE.B -(A0),D1 (10); OR.L D0,(A1)", {0x1220, 0x8191, 0x6702}, 8},
        {"OR.B -(A0),D1 (10)", {0x8220, 0x6702}, 8},
        {"OR.L (A0),D1 (14)", {0x8290, 0x6702}, 8},
        {"OR.L -(A0),D1 (16)", {0x82A0, 0x6702}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(c.program);
        cpu.a[0] = 0x3002;
        cpu.a[1] = 0x3010;
        for (size_t i = 0; i + 1 < c.program.size(); ++i) {
            cpu.pairingCredit = 4;
            run(0);
        }
        EXPECT_EQ(cpu.pairingCredit, 4);
        EXPECT_EQ(run(0), c.branch);
    }
}

} // namespace
} // namespace korvo::test
