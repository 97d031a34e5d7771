// Opcode line 0 as a whole: every served opcode reaches a built handler,
// the rest of the rows trap; the pairing credit and the nominal counts of
// all its families in one table; which instruction words come from the
// prefetch capture after a store into them.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include "cpu/opcode_table.h"
#include "cpu/ops/families.h"
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class Line0 : public CpuFixture {};

TEST_F(Line0, EveryServedOpcodeHasABuiltHandlerAndTheOthersAreIllegal) {
    struct FamilyCount {
        OpFamily family;
        size_t handlers; // distinct handlers; register fields come from the opcode
    } const counts[] = {
        {OpFamily::ImmediateOp, 6 * 3 * 8},
        {OpFamily::ImmediateSr, 6},
        {OpFamily::BitOpRegister, 11 + 3 * 8},
        {OpFamily::BitOpImmediate, 11 + 3 * 8},
        {OpFamily::Movep, 4},
    };
    std::set<OpHandler> handlers[std::size(counts)];
    for (uint32_t op = 0; op < 0x1000; ++op) {
        const OpFamily f = opcodeFamily(static_cast<uint16_t>(op));
        if (f == OpFamily::Illegal) {
            ASSERT_EQ(opcodeTable[op], resolveIllegal(static_cast<uint16_t>(op))) << std::hex << op;
            continue;
        }
        bool known = false;
        for (size_t i = 0; i < std::size(counts); ++i)
            if (counts[i].family == f) {
                handlers[i].insert(opcodeTable[op]);
                known = true;
            }
        ASSERT_TRUE(known) << std::hex << op;
        ASSERT_NE(opcodeTable[op], resolveIllegal(static_cast<uint16_t>(op))) << std::hex << op;
    }
    for (size_t i = 0; i < std::size(counts); ++i)
        EXPECT_EQ(handlers[i].size(), counts[i].handlers) << opFamilyName(counts[i].family);
}

TEST_F(Line0, IllegalNeighboursRaiseTheIllegalInstructionException) {
    const uint16_t ops[] = {
        0x0C3A, 0x0C3B, 0x043C, 0x047C, 0x06BC, 0x00C0, 0x0048, 0x00BC, 0x0CFC, 0x0E00, // immediate rows
        0x0808, 0x083D, 0x083E, 0x083F, 0x087A, 0x087C, 0x08BC, 0x08FC, 0x08FF,         // static bit rows
        0x013D, 0x017A, 0x01BA, 0x01FA, 0x0F3D, 0x0F7A, 0x0FBA, 0x0FFA,                 // dynamic bit rows
    };
    for (uint16_t op : ops) {
        SCOPED_TRACE(std::to_string(op));
        startFresh({op, 0x0000, 0x0000});
        const uint32_t ssp = cpu.a[7];
        EXPECT_EQ(run(0), 36);
        EXPECT_EQ(cpu.lastInstructionCycles, 34);
        EXPECT_EQ(cpu.pc, vectorHandler(4));
        EXPECT_EQ(cpu.a[7], ssp - 6);
        EXPECT_EQ(peek32(ssp - 4), 0x1000u);
    }
}

// With A0 = 0x3000, D1 = 0 (index), D0 = 0, memory zero. Each instruction
// runs once with a credit of 4 and once with none: its count N is recorded,
// it costs N rounded up to the grid, it keeps the credit exactly when N is
// 2 over a multiple of 4 (the SR forms always), and no form grants one.
TEST_F(Line0, PairingCreditAndNominalCountOverEveryFamily) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        int count;
        bool srForm = false; // the SR forms leave the credit alone whatever their count
    } const cases[] = {
        {"ORI.B #1,D0", {0x0000, 0x0001}, 8},
        {"ORI.L #1,D0", {0x0080, 0x0000, 0x0001}, 16},
        {"ANDI.L #1,D0", {0x0280, 0x0000, 0x0001}, 14},
        {"CMPI.L #1,D0", {0x0C80, 0x0000, 0x0001}, 14},
        {"SUBI.W #1,(A0)", {0x0450, 0x0001}, 16},
        {"ADDI.B #1,-(A0)", {0x0620, 0x0001}, 18},
        {"EORI.W #1,d8(A0,D1)", {0x0A70, 0x0001, 0x1000}, 22},
        {"CMPI.W #1,-(A0)", {0x0C60, 0x0001}, 14},
        {"CMPI.B #1,abs.L", {0x0C39, 0x0001, 0x0000, 0x3000}, 20},
        {"ORI.L #1,-(A0)", {0x00A0, 0x0000, 0x0001}, 30},
        {"ADDI.L #1,abs.W", {0x06B8, 0x0000, 0x0001, 0x3000}, 32},
        {"ORI #0,CCR", {0x003C, 0x0000}, 20},
        {"ORI #0,SR", {0x007C, 0x0000}, 20, true},
        {"ANDI #$FFFF,SR", {0x027C, 0xFFFF}, 20, true},
        {"EORI #0,SR", {0x0A7C, 0x0000}, 20, true},
        {"BTST D0,D1", {0x0101}, 6},
        {"BTST D0,(A0)", {0x0110}, 8},
        {"BTST D0,-(A0)", {0x0120}, 10},
        {"BTST D0,d8(A0,D1)", {0x0130, 0x1000}, 14},
        {"BTST D0,d8(PC,D1)", {0x013B, 0x1000}, 14},
        {"BTST D0,#1", {0x013C, 0x0001}, 8},
        {"BCHG D0,D1", {0x0141}, 8},
        {"BCLR D0,-(A0)", {0x01A0}, 14},
        {"BSET D0,d8(A0,D1)", {0x01F0, 0x1000}, 18},
        {"BSET D0,abs.L", {0x01F9, 0x0000, 0x3000}, 20},
        {"BTST #0,D1", {0x0801, 0x0000}, 10},
        {"BTST #0,#1", {0x083C, 0x0000, 0x0001}, 12},
        {"BCHG #0,-(A0)", {0x0860, 0x0000}, 18},
        {"BCLR #0,D1", {0x0881, 0x0000}, 12},
        {"BSET #0,d8(A0,D1)", {0x08F0, 0x0000, 0x1000}, 22},
        {"BTST #0,d8(PC,D1)", {0x083B, 0x0000, 0x1000}, 18},
        {"MOVEP.W 0(A0),D0", {0x0108, 0x0000}, 16},
        {"MOVEP.L D0,0(A0)", {0x01C8, 0x0000}, 24},
    };
    for (const Case& c : cases) {
        for (int credit : {4, 0}) {
            SCOPED_TRACE(std::string(c.name) + " credit " + std::to_string(credit));
            const uint32_t end = startFresh(c.words);
            cpu.a[0] = 0x3000;
            cpu.pairingCredit = credit;
            const bool keeps = c.srForm || c.count % 4 == 2;
            EXPECT_EQ(run(0), c.count + (c.count % 4 == 2 ? 2 : 0));
            EXPECT_EQ(cpu.lastInstructionCycles, c.count);
            EXPECT_EQ(cpu.pairingCredit, keeps ? credit : 0);
            EXPECT_EQ(cpu.pc, end);
            EXPECT_EQ(cpu.ioMarker, 0u);
        }
    }
}

// A store by the instruction before (EORI.L #x,(A1) over the two words that
// follow the next opcode) takes the capture at the next instruction first.
// Which of that instruction's words it then sees old and which new:
TEST_F(Line0, WordsTakenFromTheCaptureAfterAStoreIntoThem) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;  // the instruction after the store, at 0x1006
        uint16_t newWords[2];         // what the store leaves at 0x1008 and 0x100A
        uint32_t reg;                 // which register to check: 0-7 D, 8 CCR
        uint32_t expected;
    } const cases[] = {
        // The immediate's first word comes from the capture...
        {"ORI.W #,D0 uses the old word", {0x0040, 0x0001, 0x0000}, {0x0100, 0x0000}, 0, 0x0003},
        // ...the low word of a long immediate from memory.
        {"ORI.L #,D0 uses the old high, new low word", {0x0080, 0x0001, 0x0001}, {0x0100, 0x0100}, 0, 0x00010102},
        {"ORI #,CCR reads its word from memory", {0x003C, 0x0001, 0x0000}, {0x0004, 0x0000}, 8, 0x04},
        {"BTST Dn,#data uses the captured word", {0x033C, 0x0001, 0x0000}, {0x0000, 0x0000}, 8, 0x00},
        {"BTST #n,Dn reads its bit number from memory", {0x0800, 0x0000, 0x0000}, {0x0001, 0x0000}, 8, 0x00},
        {"BTST #n,abs.L reads its bit number from memory", {0x0839, 0x0000, 0x0000, 0x3000},
         {0x0001, 0x0000}, 8, 0x04},
        {"MOVEP reads its displacement from memory", {0x070A, 0x0000, 0x0000}, {0x0010, 0x0000}, 3, 0xFFFF3344},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        resetAt(0x1000);
        program(0x1006, c.words);
        const uint32_t x = (uint32_t{static_cast<uint16_t>(c.words[1] ^ c.newWords[0])} << 16) |
                           static_cast<uint16_t>(c.words[2] ^ c.newWords[1]);
        program(0x1000, {0x0A91, static_cast<uint16_t>(x >> 16), static_cast<uint16_t>(x)}); // EORI.L #x,(A1)
        cpu.a[1] = 0x1008;
        cpu.a[2] = 0x3000;
        cpu.d[0] = 0x00000002; // ORI: old immediates OR 2; BTST: bit 0 clear, bit 1 set
        cpu.d[1] = 0;
        cpu.d[3] = 0xFFFF0000;
        pokeByteRaw(0x3000, 0x11);
        pokeByteRaw(0x3002, 0x22);
        pokeByteRaw(0x3010, 0x33);
        pokeByteRaw(0x3012, 0x44);
        run(0);
        ASSERT_EQ(peek16(0x1008), c.newWords[0]);
        ASSERT_EQ(peek16(0x100A), c.newWords[1]);
        run(0);
        if (c.reg < 8) {
            EXPECT_EQ(cpu.d[c.reg], c.expected);
        } else {
            EXPECT_EQ(cpu.sr & 0x1F, c.expected);
        }
    }
}

} // namespace
} // namespace korvo::test
