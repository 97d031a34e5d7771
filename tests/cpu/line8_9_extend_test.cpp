// SUBX and SBCD: access times and counts, results and flags with the
// sticky Z, multi-precision chains over memory, register steps with A7
// and x = y, and the end at a faulting source, destination or write.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/support/line8_9_fixture.h"

namespace korvo::test {
namespace {

class Line89Extend : public Line89Fixture {};

// All accesses at the instruction's start (later only by wait states of the
// earlier ones), then the count, rounded; the credit cleared by a count on
// the grid. Memory forms: -(A0),-(A1) in the recording region.
TEST_F(Line89Extend, AccessTimesAndCounts) {
    struct Shape {
        const char* name;
        uint16_t opcode;
        int size;        // 0: register form
        int count;
    } const shapes[] = {
        {"SUBX.B D0,D1", 0x9300, 0, 4},     {"SUBX.W D0,D1", 0x9340, 0, 4},
        {"SUBX.L D0,D1", 0x9380, 0, 8},     {"SBCD D0,D1", 0x8300, 0, 6},
        {"SUBX.B -(A0),-(A1)", 0x9308, 1, 18}, {"SUBX.W -(A0),-(A1)", 0x9348, 2, 18},
        {"SUBX.L -(A0),-(A1)", 0x9388, 4, 30}, {"SBCD -(A0),-(A1)", 0x8308, 1, 18},
    };
    for (const Shape& sh : shapes) {
        for (int wait : {0, 2}) {
            SCOPED_TRACE(std::string(sh.name) + " wait " + std::to_string(wait));
            placeFresh(sh.opcode);
            cpu.a[0] = 0xFF8020;
            cpu.a[1] = 0xFF8040;
            cpu.Odometer = 1000;
            cpu.pairingCredit = 4;
            ioWaitStates = wait;
            const int32_t charged = run(0);

            const int calls = sh.size == 4 ? 2 : sh.size ? 1 : 0;
            ASSERT_EQ(accesses.size(), static_cast<size_t>(3 * calls));
            for (int access = 0; access < 3; ++access) {
                for (int word = 0; word < calls; ++word) {
                    const Access& a = accesses[access * calls + word];
                    EXPECT_EQ(a.kind, access < 2 ? 'r' : 'w');
                    EXPECT_EQ(a.address, (access ? 0xFF8040u : 0xFF8020u) - sh.size + 2 * word);
                    EXPECT_EQ(a.time, 1000 + wait * calls * access + 4 * word);
                    EXPECT_EQ(a.ioMarker != 0, access + word > 0); // only the first sees it clear
                }
            }
            EXPECT_EQ(charged, (sh.count + 3 * calls * wait + 3) & ~3);
            EXPECT_EQ(cpu.lastInstructionCycles, sh.count);
            EXPECT_EQ(cpu.pairingCredit, sh.count % 4 == 0 ? 0 : 4);
        }
    }
}

// Register forms Dy,Dx (D1 from D0, D0 from itself). CCR: X N Z V C; Z is
// only ever cleared.
TEST_F(Line89Extend, RegisterResultsAndFlags) {
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t d0, d1, ccrIn, result, ccrOut; // result: the register written
    } const cases[] = {
        {"SUBX.L D0,D0 with X", 0x9180, 0x12345678, 0, 0x10, 0xFFFFFFFF, 0x19},
        {"SUBX.L D0,D0 without X keeps Z set", 0x9180, 0x12345678, 0, 0x04, 0x00000000, 0x04},
        {"SUBX.L D0,D0 without X keeps Z clear", 0x9180, 0x12345678, 0, 0x00, 0x00000000, 0x00},
        {"SUBX.B $80 - $7F - X: zero, overflow", 0x9300, 0x7F, 0xAAAAAA80, 0x10, 0xAAAAAA00, 0x02},
        {"SUBX.W $8000 - 1", 0x9340, 0x0001, 0xAAAA8000, 0x04, 0xAAAA7FFF, 0x02},
        {"SUBX.L borrow with X", 0x9380, 0xFFFFFFFF, 0xFFFFFFFF, 0x14, 0xFFFFFFFF, 0x19},
        {"SBCD $00 - $01", 0x8300, 0x01, 0xAAAAAA00, 0x04, 0xAAAAAA99, 0x19},
        {"SBCD $45 - $17", 0x8300, 0x17, 0x45, 0x00, 0x28, 0x00},
        {"SBCD $10 - $01 - X", 0x8300, 0x01, 0x10, 0x10, 0x08, 0x00},
        {"SBCD $00 - $99 - X keeps Z", 0x8300, 0x99, 0x00, 0x14, 0x00, 0x15},
        {"SBCD clears V", 0x8300, 0x17, 0x45, 0x02, 0x28, 0x00},
        {"SBCD $1A - 0", 0x8300, 0x00, 0x1A, 0x00, 0x14, 0x00},
        {"SBCD $9A - 0", 0x8300, 0x00, 0x9A, 0x00, 0x34, 0x11},
        {"SBCD $A0 - 0", 0x8300, 0x00, 0xA0, 0x00, 0x40, 0x11},
        {"SBCD $12 - $0F", 0x8300, 0x0F, 0x12, 0x00, 0xFD, 0x19},
        {"SBCD $FF - 0", 0x8300, 0x00, 0xFF, 0x00, 0x99, 0x19},
        {"SBCD D0,D0 without X", 0x8100, 0x42, 0, 0x04, 0x00, 0x04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        placeFresh(c.opcode, {}, 0x2700 | c.ccrIn);
        cpu.d[0] = c.d0;
        cpu.d[1] = c.d1;
        run(0);
        const bool intoD1 = (c.opcode >> 9) & 1;
        EXPECT_EQ(intoD1 ? cpu.d[1] : cpu.d[0], c.result);
        if (intoD1) {
            EXPECT_EQ(cpu.d[0], c.d0);
        }
        EXPECT_EQ(ccr(), c.ccrOut);
    }
}

// Chains over numbers in memory, least significant unit first, with the
// source under Ay and the destination under Ax. A byte unit under A7 lies
// every 2 bytes. With x = y the two numbers interleave below the one
// register: source unit i, then destination unit i.
TEST_F(Line89Extend, MultiPrecisionChainsOverMemory) {
    struct Case {
        const char* name;
        uint16_t opcode;
        int size, steps;
        unsigned y, x;
        uint64_t src, dst, ccrIn, result, ccrOut;
    } const cases[] = {
        {"SUBX.L 64 bits", 0x9388, 4, 2, 0, 1, 0x1, 0x100000000, 0x04, 0xFFFFFFFF, 0x00},
        {"SUBX.L 64 bits, borrow out", 0x9388, 4, 2, 0, 1, 0x1, 0x0, 0x04, 0xFFFFFFFFFFFFFFFF, 0x19},
        {"SUBX.L equal keeps Z set", 0x9388, 4, 2, 0, 1, 0x123456789ABCDEF0, 0x123456789ABCDEF0, 0x04, 0, 0x04},
        {"SUBX.L equal keeps Z clear", 0x9388, 4, 2, 0, 1, 0x123456789ABCDEF0, 0x123456789ABCDEF0, 0x00, 0, 0x00},
        {"SUBX.W 48 bits", 0x9348, 2, 3, 0, 1, 0x000000000001, 0x000100000000, 0x04, 0x0000FFFFFFFF, 0x00},
        {"SBCD 6 digits", 0x8308, 1, 3, 0, 1, 0x000001, 0x001000, 0x04, 0x000999, 0x00},
        {"SBCD 6 digits, borrow out", 0x8308, 1, 3, 0, 1, 0x000001, 0x000000, 0x04, 0x999999, 0x19},
        {"SBCD equal keeps Z set", 0x8308, 1, 3, 0, 1, 0x123456, 0x123456, 0x04, 0, 0x04},
        {"SBCD from under A7", 0x830F, 1, 3, 7, 1, 0x000001, 0x001000, 0x04, 0x000999, 0x00},
        {"SBCD to under A7", 0x8F08, 1, 3, 0, 7, 0x000001, 0x001000, 0x04, 0x000999, 0x00},
        {"SUBX.B from under A7", 0x930F, 1, 2, 7, 1, 0x0001, 0x0100, 0x00, 0x00FF, 0x00},
        {"SUBX.L -(A7),-(A7), equal keeps Z", 0x9F8F, 4, 2, 7, 7, 0x1122334455667788, 0x1122334455667788, 0x04, 0,
         0x04},
        {"SBCD -(A7),-(A7)", 0x8F0F, 1, 3, 7, 7, 0x000001, 0x001000, 0x04, 0x000999, 0x00},
        {"SBCD -(A2),-(A2)", 0x850A, 1, 3, 2, 2, 0x000001, 0x000000, 0x04, 0x999999, 0x19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        resetAt(0x1000, 0x2700 | static_cast<uint32_t>(c.ccrIn));
        std::vector<uint16_t> words(c.steps, c.opcode);
        program(0x1000, words);
        const bool same = c.x == c.y;
        const uint32_t srcEnd = 0x3000, dstEnd = same ? srcEnd : 0x4000;
        const uint32_t srcStep = c.size == 1 && c.y == 7 ? 2 : c.size;
        const uint32_t dstStep = c.size == 1 && c.x == 7 ? 2 : c.size;
        auto srcAt = [&](int i) { return srcEnd - (same ? 2 * i + 1 : i + 1) * srcStep; };
        auto dstAt = [&](int i) { return dstEnd - (same ? 2 * i + 2 : i + 1) * dstStep; };
        const uint64_t unitMask = sizeMask(c.size);
        for (int i = 0; i < c.steps; ++i) {
            putOperand(srcAt(i), c.size, static_cast<uint32_t>((c.src >> 8 * c.size * i) & unitMask));
            putOperand(dstAt(i), c.size, static_cast<uint32_t>((c.dst >> 8 * c.size * i) & unitMask));
        }
        cpu.a[c.y] = srcEnd;
        cpu.a[c.x] = dstEnd;
        for (int i = 0; i < c.steps; ++i)
            run(0);
        uint64_t result = 0;
        for (int i = 0; i < c.steps; ++i)
            result |= uint64_t{operand(dstAt(i), c.size)} << 8 * c.size * i;
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(ccr(), c.ccrOut);
        EXPECT_EQ(cpu.a[c.y], same ? dstAt(c.steps - 1) : srcAt(c.steps - 1));
        EXPECT_EQ(cpu.a[c.x], dstAt(c.steps - 1));
    }
}

// Where the source and the destination are read and where the registers
// end, A7's byte step of 2 and x = y included. The source is 0x01 (at the
// size), the destination 0x10, so the result is 0x0F (SBCD: 0x09).
TEST_F(Line89Extend, RegisterStepsAndTheSameRegisterTwice) {
    struct Case {
        const char* name;
        uint16_t opcode;
        int size;
        uint32_t ay, ax;       // A1, or A7 where the opcode names it
        uint32_t srcAt, dstAt; // ax: x's register after, ay: y's
        uint32_t ayAfter, axAfter;
    } const cases[] = {
        {"SUBX.W -(A0),-(A0)", 0x9148, 2, 0x1000, 0x1000, 0x0FFE, 0x0FFC, 0x0FFC, 0x0FFC},
        {"SBCD -(A7),-(A7)", 0x8F0F, 1, 0x1000, 0x1000, 0x0FFE, 0x0FFC, 0x0FFC, 0x0FFC},
        {"SBCD -(A0),-(A0)", 0x8108, 1, 0x1002, 0x1002, 0x1001, 0x1000, 0x1000, 0x1000},
        {"SUBX.B -(A7),-(A1)", 0x930F, 1, 0x2000, 0x1000, 0x1FFE, 0x0FFF, 0x1FFE, 0x0FFF},
        {"SUBX.B -(A1),-(A7)", 0x9F09, 1, 0x2000, 0x1000, 0x1FFF, 0x0FFE, 0x1FFF, 0x0FFE},
        {"SBCD -(A1),-(A0)", 0x8109, 1, 0x2000, 0x1000, 0x1FFF, 0x0FFF, 0x1FFF, 0x0FFF},
        {"SUBX.L -(A7),-(A7)", 0x9F8F, 4, 0x1000, 0x1000, 0x0FFC, 0x0FF8, 0x0FF8, 0x0FF8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({c.opcode}, 0x2700, 0x2000);
        const unsigned x = (c.opcode >> 9) & 7, y = c.opcode & 7;
        cpu.a[y] = c.ay;
        cpu.a[x] = c.ax;
        putOperand(c.srcAt, c.size, 0x01);
        putOperand(c.dstAt, c.size, 0x10);
        run(0);
        EXPECT_EQ(operand(c.dstAt, c.size), (c.opcode >> 12) == 0x8 ? 0x09u : 0x0Fu);
        EXPECT_EQ(operand(c.srcAt, c.size), 0x01u);
        EXPECT_EQ(cpu.a[y], c.ayAfter);
        EXPECT_EQ(cpu.a[x], c.axAfter);
    }
}

// A fault ends the instruction at its access: at the source read only Ay is
// stepped; at the destination read both are and nothing else changes; at
// the write both are and the flags of the operation stand. Nothing of the
// count is charged. The flags start as X Z C.
TEST_F(Line89Extend, FaultAtTheSourceTheDestinationOrTheWrite) {
    struct Case {
        const char* name;
        uint16_t opcode;           // -(A0),-(A1)
        uint32_t a0, a1, a0After, a1After;
        int busErrorAtCall;        // the recording region's call that asks for a bus error (-1: none)
        int vector;
        uint32_t ccrAfter, faultAt;
    } const cases[] = {
        {"SBCD, source read", 0x8308, 0xFF8011, 0x3001, 0xFF8010, 0x3001, 0, 2, 0x15, 0xFF8010},
        {"SBCD, destination read", 0x8308, 0x3001, 0xFF8011, 0x3000, 0xFF8010, 0, 2, 0x15, 0xFF8010},
        // The destination reads 0xFF unmapped; 0xFF - 0 - X adjusts to 0x98.
        {"SBCD, write unmapped", 0x8308, 0x3001, 0x200001, 0x3000, 0x200000, -1, 2, 0x19, 0x200000},
        {"SBCD, write asks for a bus error", 0x8308, 0x3001, 0xFF8011, 0x3000, 0xFF8010, 1, 2, 0x19, 0xFF8010},
        {"SUBX.W, odd destination", 0x9348, 0x3002, 0x3005, 0x3000, 0x3003, -1, 3, 0x15, 0x3003},
        {"SUBX.L, odd source", 0x9388, 0x3005, 0x3008, 0x3001, 0x3008, -1, 3, 0x15, 0x3001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t end = startFaultCase(c.opcode);
        cpu.a[0] = c.a0;
        cpu.a[1] = c.a1;
        static int busErrorAt;
        busErrorAt = c.busErrorAtCall;
        onAccess = [](const Access&) {
            if (static_cast<int>(accesses.size()) - 1 == busErrorAt)
                cpuRequestBusError();
        };
        ioValue = 0xFF;
        EXPECT_EQ(run(0), 56);
        EXPECT_EQ(cpu.a[0], c.a0After);
        EXPECT_EQ(cpu.a[1], c.a1After);
        EXPECT_EQ(peek32(0x3000), 0u);
        expectEndedAtFault(end, c.vector, c.ccrAfter, c.faultAt);
    }
}

// User mode, x = y = 7: the destination read faults after both steps, which
// land in the user stack pointer; the supervisor frame stays whole.
TEST_F(Line89Extend, FaultAfterBothStepsOfTheUserStack) {
    resetAt(0x1000, 0x0000);
    place(0x9F4F); // SUBX.W -(A7),-(A7)
    cpu.a[7] = 0xFF8014;
    cpu.ASP = 0x10000;
    onAccess = [](const Access&) {
        if (accesses.size() == 2)
            cpuRequestBusError();
    };
    run(0);
    ASSERT_EQ(accesses.size(), 2u);
    EXPECT_EQ(accesses[0].address, 0xFF8012u);
    EXPECT_EQ(accesses[1].address, 0xFF8010u);
    EXPECT_EQ(cpu.a[7], 0x10000u - 14);
    EXPECT_EQ(cpu.ASP, 0xFF8010u);
    EXPECT_EQ(group0Frame(0x10000).access, 0xFF8010u);
}

} // namespace
} // namespace korvo::test
