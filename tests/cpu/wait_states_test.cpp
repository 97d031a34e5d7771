// Wait states, family by family, as docs/embedding.md and cpu/cpu.h give
// them: every device access of the instruction charges 0 to 5 wait states,
// and the instruction starts on the 4-cycle grid. The families that round end
// on the grid again, their count and the wait states together rounded up;
// those that charge per access add the wait states as they are, so that
// wait states that are no multiple of 4 leave the instruction off the grid.
// The exception entries of interrupts add theirs unrounded too. The ST's own
// devices charge in steps of 4, which keeps the grid.
#include <gtest/gtest.h>
#include <functional>
#include <vector>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class WaitStates : public CpuFixture {};

// The device word at $FF8000 is reached as abs.W $8000; A0 and A1 point
// into the device where a row says so, and A7 too for the rows whose stack
// lies there.
constexpr uint16_t kDevice = 0x8000;

struct Row {
    const char* family;
    std::vector<uint16_t> words;
    // What the row needs beyond a fresh machine at 0x1000.
    std::function<void(CpuFixture&)> prepare;
    int cycles[6]; // with 0 to 5 wait states on each device access
};

void deviceStack(CpuFixture&) { cpu.a[7] = 0xFF8100; }
void deviceAddresses(CpuFixture&) {
    cpu.a[0] = 0xFF8010;
    cpu.a[1] = 0xFF8020;
}
void nothing(CpuFixture&) {}

const Row kRows[] = {
    // Per access: each wait state adds a cycle.
    {"MOVE.W D0,abs.L", {0x33C0, 0x00FF, kDevice}, nothing, {16, 17, 18, 19, 20, 21}},
    {"MOVE.W abs.W,D0", {0x3038, kDevice}, nothing, {12, 13, 14, 15, 16, 17}},
    {"MOVE.L abs.W,D0 (two word calls)", {0x2038, kDevice}, nothing, {16, 18, 20, 22, 24, 26}},
    {"MOVE.B (A0),(A1)", {0x1290}, deviceAddresses, {12, 14, 16, 18, 20, 22}},
    {"TST.W abs.W", {0x4A78, kDevice}, nothing, {12, 13, 14, 15, 16, 17}},
    {"OR.W abs.W,D0", {0x8078, kDevice}, nothing, {12, 13, 14, 15, 16, 17}},
    {"OR.W D0,abs.W", {0x8178, kDevice}, nothing, {16, 18, 20, 22, 24, 26}},
    {"SUB.W abs.W,D0", {0x9078, kDevice}, nothing, {12, 13, 14, 15, 16, 17}},
    {"SUB.W D0,abs.W", {0x9178, kDevice}, nothing, {16, 18, 20, 22, 24, 26}},
    {"CMP.W abs.W,D0", {0xB078, kDevice}, nothing, {12, 13, 14, 15, 16, 17}},
    {"EOR.W D0,abs.W", {0xB178, kDevice}, nothing, {16, 18, 20, 22, 24, 26}},
    {"AND.W abs.W,D0", {0xC078, kDevice}, nothing, {12, 13, 14, 15, 16, 17}},
    {"AND.W D0,abs.W", {0xC178, kDevice}, nothing, {16, 18, 20, 22, 24, 26}},
    {"ADD.W abs.W,D0", {0xD078, kDevice}, nothing, {12, 13, 14, 15, 16, 17}},
    {"ADD.W D0,abs.W", {0xD178, kDevice}, nothing, {16, 18, 20, 22, 24, 26}},
    {"LSL.W abs.W (shifts and rotates of memory)", {0xE3F8, kDevice}, nothing, {16, 18, 20, 22, 24, 26}},

    // Rounded: the count and the wait states, rounded up to the grid.
    {"MOVEA.W abs.W,A0", {0x3078, kDevice}, nothing, {12, 16, 16, 16, 16, 20}},
    {"CLR.W abs.W (reads, then writes)", {0x4278, kDevice}, nothing, {16, 20, 20, 24, 24, 28}},
    {"NEG.W abs.W (NEGX, NOT alike)", {0x4478, kDevice}, nothing, {16, 20, 20, 24, 24, 28}},
    {"NBCD abs.W", {0x4838, kDevice}, nothing, {16, 20, 20, 24, 24, 28}},
    {"TAS abs.W", {0x4AF8, kDevice}, nothing, {24, 24, 28, 28, 32, 32}},
    {"ST abs.W (Scc)", {0x50F8, kDevice}, nothing, {16, 20, 20, 24, 24, 28}},
    {"ADDQ.W #1,abs.W (SUBQ alike)", {0x5278, kDevice}, nothing, {16, 20, 20, 24, 24, 28}},
    {"MOVEM.W abs.W,D0-D1", {0x4CB8, 0x0003, kDevice}, nothing, {24, 28, 28, 32, 32, 36}},
    {"MOVEM.W D0-D1,abs.W", {0x48B8, 0x0003, kDevice}, nothing, {20, 24, 24, 28, 28, 32}},
    {"ORI.W #1,abs.W (the other immediates alike)", {0x0078, 0x0001, kDevice}, nothing, {20, 24, 24, 28, 28, 32}},
    {"CMPI.W #1,abs.W", {0x0C78, 0x0001, kDevice}, nothing, {16, 20, 20, 20, 20, 24}},
    {"BTST #0,abs.W (the bit operations alike)", {0x0838, 0x0000, kDevice}, nothing, {16, 20, 20, 20, 20, 24}},
    {"MOVEP.W 0(A0),D0", {0x0108, 0x0000}, deviceAddresses, {16, 20, 20, 24, 24, 28}},
    {"MOVE abs.W,SR", {0x46F8, kDevice}, nothing, {20, 24, 24, 24, 24, 28}},
    {"CHK.W abs.W,D0", {0x41B8, kDevice}, nothing, {20, 20, 20, 24, 24, 24}},
    {"CMPA.W abs.W,A0", {0xB0F8, kDevice}, nothing, {16, 16, 16, 20, 20, 20}},
    {"ADDA.W abs.W,A0 (SUBA alike)", {0xD0F8, kDevice}, nothing, {16, 20, 20, 20, 20, 24}},
    {"CMPM.W (A0)+,(A1)+", {0xB348}, deviceAddresses, {12, 16, 16, 20, 20, 24}},
    {"ADDX.W -(A0),-(A1) (SUBX, ABCD, SBCD alike)", {0xD348}, deviceAddresses, {20, 24, 24, 28, 32, 36}},
    {"MULU.W abs.W,D0 (MULS alike)", {0xC0F8, kDevice}, nothing, {52, 56, 56, 56, 56, 60}},
    {"DIVU.W abs.W,D0 (DIVS alike)", {0x80F8, kDevice}, nothing, {144, 144, 144, 144, 148, 148}},
    {"PEA abs.W, a stack on the device", {0x4878, kDevice}, deviceStack, {16, 20, 20, 24, 24, 28}},
    {"JSR abs.W, a stack on the device (the control instructions alike)", {0x4EB8, 0x1000}, deviceStack,
     {20, 20, 24, 24, 28, 28}},
    {"TRAP #0, a stack on the device (the traps alike)", {0x4E40}, deviceStack, {36, 40, 40, 44, 48, 52}},
};

TEST_F(WaitStates, EachFamilyAsItsChargingStyleSays) {
    for (const Row& row : kRows) {
        for (int waits = 0; waits <= 5; ++waits) {
            SCOPED_TRACE(testing::Message() << row.family << ", " << waits << " wait states");
            startFresh(row.words);
            row.prepare(*this);
            ioValue = 0x0101; // two bits set for MULU, a divisor for DIVU, a bound above D0 for CHK
            ioWaitStates = waits;
            EXPECT_EQ(run(0), row.cycles[waits]);
            EXPECT_FALSE(accesses.empty());
        }
    }
}

// An interrupt's entry is charged unrounded with the wait states of its
// stacking: here the slice start takes it, and its handler's first
// instruction, a MOVE between registers (4 cycles, per access), keeps the
// offset.
TEST_F(WaitStates, AnInterruptEntryKeepsItsOffset) {
    for (int waits = 0; waits <= 5; ++waits) {
        SCOPED_TRACE(waits);
        startFresh({0x4E71});
        poke16(vectorHandler(31), 0x3200); // MOVE.W D0,D1
        cpu.a[7] = 0xFF8100;
        ioWaitStates = waits;
        ASSERT_EQ(cpuRequestInterrupt(7, -1), 0);
        EXPECT_EQ(run(0), 56 + 3 * waits + 4);
        EXPECT_EQ(cpu.pc, vectorHandler(31) + 2);
    }
}

} // namespace
} // namespace korvo::test
