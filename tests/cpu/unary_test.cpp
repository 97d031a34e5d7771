// NEGX, CLR, NEG, NOT and TST: results and flags, cycles and credit per
// form and size, the accesses a region sees with their times, and the
// fault rule.
#include <gtest/gtest.h>
#include <vector>
#include "cpu/core.h"
#include "tests/support/single_step.h"

namespace korvo::test {
namespace {

// Runs single-operand instructions from tables and compares registers, flags, cycles and recorded
// device accesses with expected values. Where a test drives the CPU itself, start or startFresh
// comes first, then the registers, credit and device behaviour are set, and only then does run
// execute the instruction. TST and the other operations are timed differently, which shapes the
// expected numbers: TST's cycles build up before its read, while CLR, NEG, NEGX and NOT make their
// accesses from time 0. The same difference shows in how the fault totals are split around the 56
// cycles of the exception.
class Unary : public SingleStep {};

TEST_F(Unary, ResultsAndFlags) {
    // Each row gives the opcode, the condition codes before, D0 before, D0 after and the condition
    // codes after. The codes are X=0x10, N=0x08, Z=0x04, V=0x02 and C=0x01. For TST.B of 0x80,
    // 0x13 (X, V, C) becomes 0x18: X stays, N is set, V and C are cleared. NEGX only ever clears
    // Z, so a zero result needs one row with Z set before and one with Z clear.
    const D0Case cases[] = {
        {"TST.B of 0x80 keeps X", 0x4A00, 0x13, 0x12345680, 0x12345680, 0x18},
        {"TST.W of 0", 0x4A40, 0x0B, 0xFFFF0000, 0xFFFF0000, 0x04},
        {"TST.L negative", 0x4A80, 0x00, 0x80000000, 0x80000000, 0x08},
        {"CLR.B keeps bits 31-8 and X", 0x4200, 0x1B, 0x12345678, 0x12345600, 0x14},
        {"CLR.W", 0x4240, 0x00, 0x12345678, 0x12340000, 0x04},
        {"CLR.L", 0x4280, 0x00, 0x12345678, 0x00000000, 0x04},
        {"NEGX.B of 0 with X clear: Z kept set", 0x4000, 0x04, 0x12345600, 0x12345600, 0x04},
        {"NEGX.B of 0 with X clear: Z kept clear", 0x4000, 0x00, 0x12345600, 0x12345600, 0x00},
        {"NEGX.B of 0 with X set", 0x4000, 0x14, 0x12345600, 0x123456FF, 0x19},
        {"NEGX.W of 0x8000 overflows", 0x4040, 0x00, 0x00008000, 0x00008000, 0x1B},
        {"NEGX.L of 1 with X set", 0x4080, 0x10, 0x00000001, 0xFFFFFFFE, 0x19},
        {"NEG.W of 0x8000", 0x4440, 0x00, 0xABCD8000, 0xABCD8000, 0x1B},
        {"NEG.L of 0", 0x4480, 0x1F, 0x00000000, 0x00000000, 0x04},
        {"NEG.B of 1", 0x4400, 0x00, 0x12345601, 0x123456FF, 0x19},
        {"NOT.B keeps X", 0x4600, 0x13, 0x123456F0, 0x1234560F, 0x10},
        {"NOT.L to 0", 0x4680, 0x0B, 0xFFFFFFFF, 0x00000000, 0x04},
    };
    checkD0Cases(cases);
}

// Each opcode at A0 = 0xFF8010 (the recording region, which reads 0x1234),
// A7 = 0xFF9000, D1 = 2, with a credit of 4 left before it.
TEST_F(Unary, CyclesCreditAndAccessTimes) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        // What run returns: the instruction's count rounded up to a multiple of 4. TST.B -(A7)
        // counts 4 + 2 + 4 = 10 and is charged 12.
        int32_t consumed;
        int last;
        // True in exactly the rows whose unrounded count is no multiple of 4, such as 6, 10 or 14.
        // In the other rows the credit of 4 drops to 0.
        bool creditKept;
        // Times are relative to the start of the instruction. A TST read comes after the fetches
        // and address calculation, rounded to the grid: for -(A7), 4 + 2 = 6 gives 8. A long
        // access is two word callbacks 4 cycles apart, and in the other operations the write pair
        // starts again at 0 instead of following the reads.
        std::vector<std::pair<char, int32_t>> accesses; // kind and time of each callback
    } cases[] = {
        {"TST.W D0", {0x4A40}, 4, 4, false, {}},
        {"TST.L D0", {0x4A80}, 4, 4, false, {}},
        {"TST.W (A0) reads at +4", {0x4A50}, 8, 8, false, {{'r', 4}}},
        {"TST.L (A0)+ reads at +4 and +8", {0x4A98}, 12, 12, false, {{'r', 4}, {'r', 8}}},
        {"TST.B -(A7) charges 12 and records 10", {0x4A27}, 12, 10, true, {{'r', 8}}},
        {"TST.L -(A0)", {0x4AA0}, 16, 14, true, {{'r', 8}, {'r', 12}}},
        {"TST.W d16(A0)", {0x4A68, 0x0010}, 12, 12, false, {{'r', 8}}},
        {"TST.W d8(A0,D1.W)", {0x4A70, 0x1000}, 16, 14, true, {{'r', 12}}},
        {"TST.L abs.W", {0x4AB8, 0x8000}, 16, 16, false, {{'r', 8}, {'r', 12}}},
        {"TST.W abs.L", {0x4A79, 0x00FF, 0x8000}, 16, 16, false, {{'r', 12}}},
        {"CLR.W D0", {0x4240}, 4, 4, false, {}},
        {"CLR.L D0 counts 8", {0x4280}, 8, 8, false, {}},
        {"CLR.W (A0) reads, then writes, both at the start", {0x4250}, 12, 12, false, {{'r', 0}, {'w', 0}}},
        {"CLR.L (A0)+", {0x4298}, 20, 20, false, {{'r', 0}, {'r', 4}, {'w', 0}, {'w', 4}}},
        {"CLR.B -(A0)", {0x4220}, 16, 14, true, {{'r', 0}, {'w', 0}}},
        {"CLR.W d8(A0,D1.W)", {0x4270, 0x1000}, 20, 18, true, {{'r', 0}, {'w', 0}}},
        {"CLR.W abs.L", {0x4279, 0x00FF, 0x8000}, 20, 20, false, {{'r', 0}, {'w', 0}}},
        {"NEG.W D0", {0x4440}, 4, 4, false, {}},
        {"NEG.L D0 counts 6 and keeps the credit", {0x4480}, 8, 6, true, {}},
        {"NOT.L D0", {0x4680}, 8, 6, true, {}},
        {"NEGX.B (A0)", {0x4010}, 12, 12, false, {{'r', 0}, {'w', 0}}},
        {"NEG.L (A0)+", {0x4498}, 20, 20, false, {{'r', 0}, {'r', 4}, {'w', 0}, {'w', 4}}},
        {"NOT.W -(A0)", {0x4660}, 16, 14, true, {{'r', 0}, {'w', 0}}},
        {"NEG.W d16(A0)", {0x4468, 0x0010}, 16, 16, false, {{'r', 0}, {'w', 0}}},
        {"NEGX.L d8(A0,D1.W)", {0x40B0, 0x1000}, 28, 26, true, {{'r', 0}, {'r', 4}, {'w', 0}, {'w', 4}}},
        {"NOT.B abs.W", {0x4638, 0x8010}, 16, 16, false, {{'r', 0}, {'w', 0}}},
        {"NEG.L abs.L", {0x44B9, 0x00FF, 0x8010}, 28, 28, false, {{'r', 0}, {'r', 4}, {'w', 0}, {'w', 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.words);
        cpu.a[0] = 0xFF8010;
        cpu.a[7] = 0xFF9000;
        cpu.d[1] = 2;
        cpu.pairingCredit = 4;
        ioValue = 0x1234;
        EXPECT_EQ(run(0), c.consumed);
        EXPECT_EQ(cpu.lastInstructionCycles, c.last);
        EXPECT_EQ(cpu.pairingCredit, c.creditKept ? 4 : 0);
        // This has to stop the test, because the loop below indexes the expected list by the size
        // of the recorded one. A mismatch therefore also leaves the later rows unrun.
        ASSERT_EQ(accesses.size(), c.accesses.size());
        for (size_t i = 0; i < accesses.size(); ++i) {
            EXPECT_EQ(accesses[i].kind, c.accesses[i].first) << i;
            EXPECT_EQ(accesses[i].time, c.accesses[i].second) << i;
        }
    }
}

TEST_F(Unary, AddressRegisterSteps) {
    struct Case {
        const char* name;
        uint16_t opcode;
        // Must match the low three bits of the opcode, which select the address register: 0x4A27
        // ends in 7, 0x42A3 in 3.
        int reg;
        // This and the next two fields are offsets from 0xFF0000. Byte steps are 1 except on A7,
        // where they are 2 so that the stack pointer stays even.
        uint32_t before;
        uint32_t accessed;
        uint32_t after;
    } cases[] = {
        {"TST.B -(A7) reads at A7 - 2", 0x4A27, 7, 0x9000, 0x8FFE, 0x8FFE},
        {"TST.B (A7)+ steps 2", 0x4A1F, 7, 0x9000, 0x9000, 0x9002},
        {"TST.B (A3)+ steps 1", 0x4A1B, 3, 0x9000, 0x9000, 0x9001},
        {"CLR.L -(A3)", 0x42A3, 3, 0x9000, 0x8FFC, 0x8FFC},
        {"CLR.W (A3)+", 0x425B, 3, 0x9000, 0x9000, 0x9002},
        {"NEG.B (A7)+ steps 2", 0x441F, 7, 0x9000, 0x9000, 0x9002},
        {"NOT.B -(A3) steps 1", 0x4623, 3, 0x9000, 0x8FFF, 0x8FFF},
        {"NEGX.L (A3)+", 0x409B, 3, 0x9000, 0x9000, 0x9004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({c.opcode});
        cpu.a[c.reg] = 0xFF0000 + c.before;
        run(0);
        EXPECT_EQ(cpu.a[c.reg], 0xFF0000 + c.after);
        ASSERT_FALSE(accesses.empty());
        // Only the first access is compared. For CLR.L -(A3) that is the lower word, at 0x9000 - 4
        // = 0x8FFC.
        EXPECT_EQ(accesses[0].address, 0xFF0000 + c.accessed);
    }
}

// After a faulting access: nothing more is read or written, no flag and no
// register changes, and the instruction's own count is charged on top.
TEST_F(Unary, FaultRule) {
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t a0;
        // 3 is the address error taken for an odd address, 2 the bus error.
        int vector;
        uint32_t faultAddress;
        size_t callbacks;
        // TST adds up the cycles before the read, 56 for the exception and the cycles of the read:
        // TST.L -(A0) gives 8 + 56 + 8, the first 8 being 6 rounded up. The other operations give
        // 56 plus their whole rounded count, so NEG.W -(A0) with a count of 14 gives 56 + 16.
        int32_t consumed;
        int last;
    } cases[] = {
        {"TST.W (A0)+ odd: no read, A0 kept", 0x4A58, 0xFF8001, 3, 0xFF8001, 0, 4 + 56 + 4, 8},
        {"TST.L -(A0) odd", 0x4AA0, 0xFF8005, 3, 0xFF8001, 0, 8 + 56 + 8, 14},
        {"CLR.W (A0) odd: the read is left out", 0x4250, 0xFF8001, 3, 0xFF8001, 0, 56 + 12, 12},
        {"CLR.L (A0)+ odd", 0x4298, 0xFF8001, 3, 0xFF8001, 0, 56 + 20, 20},
        {"CLR.W -(A0) unmapped write after its read", 0x4260, 0x500002, 2, 0x500000, 0, 56 + 16, 14},
        {"NEG.W (A0) odd", 0x4450, 0xFF8001, 3, 0xFF8001, 0, 56 + 12, 12},
        {"NEG.W (A0)+ odd keeps A0", 0x4458, 0xFF8001, 3, 0xFF8001, 0, 56 + 12, 12},
        {"NEG.W -(A0) odd keeps A0", 0x4460, 0xFF8003, 3, 0xFF8001, 0, 56 + 16, 14},
        {"NOT.L (A0)+ odd keeps A0", 0x4698, 0xFF8001, 3, 0xFF8001, 0, 56 + 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({c.opcode}, 0x1B);
        cpu.a[0] = c.a0;
        EXPECT_EQ(run(0), c.consumed);
        EXPECT_EQ(cpu.lastInstructionCycles, c.last);
        EXPECT_EQ(accesses.size(), c.callbacks);
        EXPECT_EQ(cpu.a[0], c.a0);
        // CLR keeps the old flags even when its unmapped write faults; a completed CLR would have
        // left 0x14 here. NEG, NEGX and NOT differ in that case, as the next test shows.
        EXPECT_EQ(cpu.sr & 0x1F, 0x1Bu);
        EXPECT_EQ(cpu.pc, vectorHandler(c.vector));
        // The 68000 stacks 14 bytes for these two exceptions: a status word at -14, the fault
        // address at -12, the opcode at -8, SR at -6 and PC at -4.
        EXPECT_EQ(cpu.a[7], kSsp - 14);
        EXPECT_EQ(peek32(kSsp - 12), c.faultAddress);
        EXPECT_EQ(peek16(kSsp - 6) & 0x1F, 0x1Bu);
    }
}

// A write that no region takes comes after the read: the flags of the
// result stand, in the frame too, and (An)+ does not step.
TEST_F(Unary, AnUnmappedWriteKeepsTheFlagsOfTheResult) {
    struct Case {
        const char* name;
        uint16_t opcode;
        // Starting from 0x0A (N and V), negating 0xFFFF gives 1 with a borrow, so X and C make
        // 0x11. NEGX agrees because X starts clear. NOT gives 0, which sets Z alone.
        uint32_t ccr; // after: the flags of the operation on 0xFFFF (unmapped reads)
    } cases[] = {
        {"NEG.W (A0)+", 0x4458, 0x11},
        {"NEGX.W (A0)+", 0x4058, 0x11},
        {"NOT.W (A0)+", 0x4658, 0x04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({c.opcode}, 0x0A);
        cpu.a[0] = 0x500000;
        EXPECT_EQ(run(0), 56 + 12);
        EXPECT_EQ(cpu.pc, vectorHandler(2));
        EXPECT_EQ(cpu.a[0], 0x500000u);
        EXPECT_EQ(cpu.sr & 0x1F, c.ccr);
        EXPECT_EQ(peek16(kSsp - 6) & 0x1F, c.ccr);
    }
}

// NEG.W -(A7) with an odd user stack pointer: the frame goes on the
// supervisor stack, and the user stack pointer is not lowered.
TEST_F(Unary, AFaultOnTheUserStackLeavesItsPointer) {
    // A status register of 0 has the supervisor bit clear, so A7 is the user stack pointer when
    // the instruction starts.
    startFresh({0x4467}, 0x0000);
    cpu.a[7] = 0x7001;
    EXPECT_EQ(run(0), 56 + 16);
    EXPECT_EQ(cpu.a[7], kSsp - 14);
    // The exception switches to supervisor mode, so A7 now holds the supervisor pointer and the
    // user pointer is found in ASP. It is still 0x7001, although the faulting address was 0x7001 -
    // 2 = 0x6FFF.
    EXPECT_EQ(cpu.ASP, 0x7001u);
    EXPECT_EQ(peek32(kSsp - 12), 0x6FFFu);
}

TEST_F(Unary, AReadThatAsksForABusErrorSetsNoFlags) {
    start({0x4A50}, 0x00); // TST.W (A0)
    cpu.a[0] = 0xFF8000;
    // A negative value: had the flags been taken from it, N would be set and the final check for 0
    // would fail.
    ioValue = 0x8000;
    // The request is made from inside the read callback, so the access has already reached the
    // device when the bus error is taken. The total is the same 4 + 56 + 4 as for a TST.W that
    // faults on an odd address.
    onAccess = [](const Access&) { cpuRequestBusError(); };
    EXPECT_EQ(run(0), 4 + 56 + 4);
    EXPECT_EQ(cpu.pc, vectorHandler(2));
    EXPECT_EQ(cpu.sr & 0x1F, 0u);
}

} // namespace
} // namespace korvo::test
