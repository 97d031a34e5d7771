// BTST, BCHG, BCLR and BSET with a register or an immediate bit number:
// bit numbers modulo 32 and 8, only Z changing, register steps, counts that
// do not depend on the bit number, and faults.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

// The tests here put hand-assembled opcode words into emulated memory, set up registers and a data
// byte, run a single instruction and compare what it left behind. The class adds nothing to its
// base and only gives the tests their own name. Expected values are written out in tables, so no
// result is derived from the emulator itself. Two different timings are checked: the instruction's
// exact count in lastInstructionCycles, and the value run returns, which is rounded up to a
// multiple of 4.
class BitOps : public CpuFixture {};

// The flags start as X N V C set and Z clear (0x1B); only Z may change.
// A0 = 0x3000 holds `byte`.
TEST_F(BitOps, BitNumbersAndResults) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t d0, d1;
        uint8_t byte;
        uint32_t d0After, d1After;
        uint8_t byteAfter;
        // The state of the bit before the operation, not after it: BSET of bit 31 in a zero D0
        // expects Z set although the bit ends up as 1.
        bool z;
        int count;
    } const cases[] = {
        {"BTST D1,D0: 33 is bit 1", {0x0300}, 0x2, 33, 0, 0x2, 33, 0, false, 6},
        {"BTST D1,(A0): 33 is bit 1", {0x0310}, 0, 33, 0x02, 0, 33, 0x02, false, 8},
        {"BTST D1,(A0): 9 is bit 1", {0x0310}, 0, 9, 0xFD, 0, 9, 0xFD, true, 8},
        {"BSET D1,D0: bit 31", {0x03C0}, 0, 0x1F, 0, 0x80000000, 0x1F, 0, true, 8},
        {"BSET D1,D0: 0xFFFFFF01 is bit 1", {0x03C0}, 0, 0xFFFFFF01, 0, 0x2, 0xFFFFFF01, 0, true, 8},
        {"BCHG D0,D0 takes the number first", {0x0140}, 5, 0, 0, 0x25, 0, 0, true, 8},
        {"BCLR D1,D0: bit 20", {0x0380}, 0xFFFFFFFF, 20, 0, 0xFFEFFFFF, 20, 0, false, 8},
        {"BCHG D1,(A0) on 0x80", {0x0350}, 0, 7, 0x80, 0, 7, 0x00, false, 12},
        {"BSET D1,(A0) on a set bit writes it again", {0x03D0}, 0, 2, 0x04, 0, 2, 0x04, false, 12},
        {"BCLR D1,(A0)", {0x0390}, 0, 0x0F, 0xFF, 0, 0x0F, 0x7F, false, 12},
        {"BTST D0,#data low byte counts", {0x013C, 0x0008}, 3, 0, 0, 3, 0, 0, false, 8},
        {"BTST D0,#data high byte ignored", {0x013C, 0x0800}, 3, 0, 0, 3, 0, 0, true, 8},
        {"BTST D0,d16(PC) tests its own displacement", {0x013A, 0x0000}, 3, 0, 0, 3, 0, 0, true, 12},
        {"BTST #35,D0 is bit 3", {0x0800, 0x0023}, 0x8, 0, 0, 0x8, 0, 0, false, 10},
        {"BTST #35,(A0) is bit 3", {0x0810, 0x0023}, 0, 0, 0x08, 0, 0, 0x08, false, 12},
        {"BSET #31,D0", {0x08C0, 0x001F}, 0, 0, 0, 0x80000000, 0, 0, true, 12},
        {"BSET #10,(A0) sets bit 2", {0x08D0, 0x000A}, 0, 0, 0, 0, 0, 0x04, true, 16},
        {"BCHG #7,(A0) on 0x80", {0x0850, 0x0007}, 0, 0, 0x80, 0, 0, 0x00, false, 16},
        {"bit-number word $FF05 is bit 5", {0x0880, 0xFF05}, 0xFF, 0, 0, 0xDF, 0, 0, false, 12},
        {"BTST #3,#data low byte counts", {0x083C, 0x0003, 0x0008}, 0, 0, 0, 0, 0, 0, false, 12},
        {"BTST #3,#data high byte ignored", {0x083C, 0x0003, 0x0800}, 0, 0, 0, 0, 0, 0, true, 12},
        {"BTST #n,d16(PC) tests its own displacement", {0x083A, 0x0005, 0x0000}, 0, 0, 0, 0, 0, 0, true, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The returned address lies just past the last word placed, so comparing it with the PC
        // later shows that the bit-number, data and displacement words were all consumed.
        const uint32_t end = startFresh(c.words, 0x271B);
        cpu.a[0] = 0x3000;
        cpu.d[0] = c.d0;
        cpu.d[1] = c.d1;
        pokeByteRaw(0x3000, c.byte);
        // A budget of 0 still runs one whole instruction.
        run(0);
        EXPECT_EQ(cpu.d[0], c.d0After);
        // D1 is compared as well, so a form that altered its bit-number register would fail.
        EXPECT_EQ(cpu.d[1], c.d1After);
        EXPECT_EQ(peek8(0x3000), c.byteAfter);
        EXPECT_EQ(cpu.sr & 0x1F, c.z ? 0x1Fu : 0x1Bu);
        EXPECT_EQ(cpu.lastInstructionCycles, c.count);
        EXPECT_EQ(cpu.pc, end);
    }
}

TEST_F(BitOps, RegisterCountsDoNotDependOnTheBitNumber) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words; // bit number in D1 or in the word
        bool staticNumber;
        int count;
    } const cases[] = {
        {"BTST D1,D0", {0x0300}, false, 6},
        {"BCHG D1,D0", {0x0340}, false, 8},
        {"BCLR D1,D0", {0x0380}, false, 8},
        {"BSET D1,D0", {0x03C0}, false, 8},
        {"BTST #n,D0", {0x0800, 0}, true, 10},
        {"BCHG #n,D0", {0x0840, 0}, true, 12},
        {"BCLR #n,D0", {0x0880, 0}, true, 12},
        {"BSET #n,D0", {0x08C0, 0}, true, 12},
    };
    for (const Case& c : cases) {
        SetUp();
        for (uint16_t n = 0; n < 32; ++n) {
            SCOPED_TRACE(std::string(c.name) + " bit " + std::to_string(n));
            resetAt(0x1000);
            program(0x1000, c.words);
            if (c.staticNumber)
                poke16(0x1002, n);
            cpu.d[1] = n;
            // Even bits are 1 and odd bits 0, so the counts are taken for both states of the
            // tested bit.
            cpu.d[0] = 0x55555555;
            // The consumed time lies on a 4-cycle grid: a count of 6 consumes 8, and 10 consumes
            // 12.
            EXPECT_EQ(run(0), (c.count + 3) & ~3);
            EXPECT_EQ(cpu.lastInstructionCycles, c.count);
        }
    }
}

TEST_F(BitOps, AddressRegisterSteps) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        unsigned reg;
        // With postincrement accessAt equals before; with predecrement it equals after. Byte steps
        // on A7 are 2 so that the stack pointer stays even.
        uint32_t before, accessAt, after;
    } const cases[] = {
        {"BTST D0,(A7)+ steps 2", {0x011F}, 7, 0x9000, 0x9000, 0x9002},
        {"BTST D0,(A6)+ steps 1", {0x011E}, 6, 0x3000, 0x3000, 0x3001},
        {"BCLR D0,-(A7) steps 2", {0x01A7}, 7, 0x9000, 0x8FFE, 0x8FFE},
        {"BSET D0,-(A5) steps 1", {0x01E5}, 5, 0x3000, 0x2FFF, 0x2FFF},
        {"BTST #0,(A7)+ steps 2", {0x081F, 0x0000}, 7, 0x9000, 0x9000, 0x9002},
        {"BTST #0,(A6)+ steps 1", {0x081E, 0x0000}, 6, 0x3000, 0x3000, 0x3001},
        {"BCHG #0,-(A7) steps 2", {0x0867, 0x0000}, 7, 0x9000, 0x8FFE, 0x8FFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(c.words);
        cpu.a[c.reg] = c.before;
        // Makes the register forms pick bit 0, the same bit as the #0 rows.
        cpu.d[0] = 0;
        pokeByteRaw(c.accessAt, 0x01);
        run(0);
        EXPECT_EQ(cpu.a[c.reg], c.after);
        EXPECT_EQ(cpu.sr & 0x04, 0u); // bit 0 of the accessed byte was set
        // Opcode bits 7 and 6 select the operation: 00 tests, 01 changes, 10 clears and 11 sets.
        // 0x01A7 gives 0x80, a clear, so the byte 0x01 becomes 0x00; 0x01E5 gives 0xC0, a set, so
        // it stays 0x01.
        const bool changes = (c.words[0] & 0xC0) != 0;
        EXPECT_EQ(peek8(c.accessAt), changes ? ((c.words[0] & 0xC0) == 0xC0 ? 0x01 : 0x00) : 0x01);
    }
}

TEST_F(BitOps, UnmappedBytes) {
    // BTST on a byte no region covers finds every bit set, without a fault.
    for (uint16_t bit = 0; bit < 8; ++bit) {
        SCOPED_TRACE(bit);
        // Z starts set here, so finding it clear afterwards proves that the instruction cleared
        // it.
        startFresh({0x0810, bit}, 0x2704); // BTST #bit,(A0)
        cpu.a[0] = 0x200000;
        const uint32_t ssp = cpu.a[7];
        EXPECT_EQ(run(0), 12);
        EXPECT_EQ(cpu.sr & 0x04, 0u);
        // An unmoved stack pointer shows that no exception frame was pushed.
        EXPECT_EQ(cpu.a[7], ssp);
    }
    // BSET there raises a bus error in the write and still charges its own
    // count after the exception's 56.
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        int count;
    } const cases[] = {
        {"BSET D1,(A0)", {0x03D0}, 12},
        {"BSET D1,d8(A0,D1)", {0x03F0, 0x1000}, 18},
        {"BSET #1,abs.L", {0x08F9, 0x0001, 0x0020, 0x0000}, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t end = startFresh(c.words);
        cpu.a[0] = 0x200000;
        // D1 serves as bit number and, in the indexed row, also as index, which moves that access
        // to 0x200001.
        cpu.d[1] = 1;
        const uint32_t ssp = cpu.a[7];
        // For the count of 18 this is 56 + 20 = 76.
        EXPECT_EQ(run(0), 56 + ((c.count + 3) & ~3));
        EXPECT_EQ(cpu.lastInstructionCycles, c.count);
        EXPECT_EQ(cpu.pc, vectorHandler(2));
        // The bus error frame is 14 bytes: the PC lies at ssp - 4, the SR at ssp - 6 and the
        // access address at ssp - 12.
        EXPECT_EQ(cpu.a[7], ssp - 14);
        EXPECT_EQ(peek32(ssp - 4), end);                 // every word was consumed
        EXPECT_EQ(peek16(ssp - 6) & 0x04, 0u);           // Z of the all-ones byte
        EXPECT_EQ(peek32(ssp - 12) & 0xFFFFFF, 0x200000u + (c.words[0] == 0x03F0 ? 1 : 0));
    }
}

} // namespace
} // namespace korvo::test
