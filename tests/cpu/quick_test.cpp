// ADDQ, SUBQ and MOVEQ: results and flags, address registers, steps,
// cycles and credit per form, the accesses a region sees, the fault rule,
// and a DBF loop of compiled code that burns the predicted cycles.
#include <gtest/gtest.h>
#include <vector>
#include "cpu/core.h"
#include "test_programs.h"
#include "tests/support/single_step.h"

namespace korvo::test {
namespace {


// Each test builds a processor state with start or runFormCase, runs it with run(0), which carries
// out a single instruction, and compares registers, memory and charges with a table row. Two cycle
// figures are kept apart throughout: run returns the charge rounded up to a multiple of 4, while
// lastInstructionCycles holds the unrounded count, as with 16 against 14. State is set up again
// for every row, so rows do not depend on one another. The last test instead runs a whole loop
// against a budget.
class Quick : public SingleStep {};

// A row gives the opcode, the flags and D0 going in, then D0 and the flags expected, with X as
// 0x10, N 8, Z 4, V 2 and C 1. SUBQ.B #1 on 0x12345600 borrows within the low byte only, giving
// 0x123456FF and X, N and C, which is 0x19.
TEST_F(Quick, ResultsAndFlagsOnDataRegisters) {
    const D0Case cases[] = {
        {"ADDQ.W #1 wraps the low word only", 0x5240, 0x00, 0x1234FFFF, 0x12340000, 0x15},
        {"ADDQ.B #1 overflows", 0x5200, 0x00, 0xAAAAAA7F, 0xAAAAAA80, 0x0A},
        {"SUBQ.B #1 borrows", 0x5300, 0x00, 0x12345600, 0x123456FF, 0x19},
        {"ADDQ.W #8 (quick field 0)", 0x5040, 0x00, 0x00000001, 0x00000009, 0x00},
        {"SUBQ.W #8 (quick field 0)", 0x5140, 0x1F, 0x00000008, 0x00000000, 0x04},
        {"ADDQ.L #2 carries out of bit 31", 0x5480, 0x00, 0xFFFFFFFF, 0x00000001, 0x11},
        {"SUBQ.L #1 overflows", 0x5380, 0x00, 0x80000000, 0x7FFFFFFF, 0x02},
        {"MOVEQ #-128 fills the upper bits, keeps X", 0x7080, 0x15, 0x12345678, 0xFFFFFF80, 0x18},
        {"MOVEQ #0 sets Z, clears N V C", 0x7000, 0x0B, 0x12345678, 0x00000000, 0x04},
        {"MOVEQ #127", 0x707F, 0x00, 0, 0x0000007F, 0x00},
    };
    checkD0Cases(cases);
}

// For an address register the size in the opcode does not narrow the sum: ADDQ.W #8 on 0x0000FFFC
// carries into the upper half and gives 0x00010004. Word and long forms therefore share one result
// and one cost of 8.
TEST_F(Quick, AddressRegistersChangeWholeAndKeepTheFlags) {
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t a;
        uint32_t after;
    } cases[] = {
        {"ADDQ.W #8,A0 does not wrap at 16 bits", 0x5048, 0x0000FFFC, 0x00010004},
        {"ADDQ.L #8,A0", 0x5088, 0x0000FFFC, 0x00010004},
        {"SUBQ.W #1,A0 may leave it odd", 0x5348, 0x00001000, 0x00000FFF},
        {"SUBQ.L #1,A7", 0x538F, 0x00001000, 0x00000FFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({c.opcode}, 0x1F);
        // Bits 2-0 of the opcode name the register, so 0x538F selects A7 and the others A0.
        const unsigned reg = c.opcode & 7;
        cpu.a[reg] = c.a;
        // A credit of 4 going in makes the 0 afterwards prove that the instruction cleared it.
        cpu.pairingCredit = 4;
        EXPECT_EQ(run(0), 8);
        EXPECT_EQ(cpu.a[reg], c.after);
        EXPECT_EQ(cpu.sr & 0x1F, 0x1Fu);
        EXPECT_EQ(cpu.lastInstructionCycles, 8);
        EXPECT_EQ(cpu.pairingCredit, 0);
    }
}

// The credit survives in the rows whose unrounded count is not a multiple of 4, such as 14 charged
// as 16, and is lost in the others. A byte step is 1, except on A7, where it is 2 so that the
// stack pointer stays even.
TEST_F(Quick, MemoryFormsStepsCyclesAndCredit) {
    // ADDQ #1 at every form, with D1 = 4. The operand holds 0x11223344 from
    // its address on (an address of 0: in D0).
    struct Case {
        FormCase form;
        // Serves only to choose the expected memory value below.
        int size;
    } cases[] = {
        {{"ADDQ.W #1,D0", {0x5240}, 0, 4, 4, false, 0, 0x3000}, 2},
        {{"ADDQ.L #1,D0", {0x5280}, 0, 8, 8, false, 0, 0x3000}, 4},
        {{"ADDQ.B #1,(A0)", {0x5210}, 0x3000, 12, 12, false, 0, 0x3000}, 1},
        {{"ADDQ.W #1,(A0)+", {0x5258}, 0x3000, 12, 12, false, 0, 0x3002}, 2},
        {{"ADDQ.B #1,(A0)+ steps 1", {0x5218}, 0x3000, 12, 12, false, 0, 0x3001}, 1},
        {{"ADDQ.B #1,(A7)+ steps 2", {0x521F}, 0x8000, 12, 12, false, 7, 0x8002}, 1},
        {{"ADDQ.L #1,(A0)+", {0x5298}, 0x3000, 20, 20, false, 0, 0x3004}, 4},
        {{"ADDQ.W #1,-(A0)", {0x5260}, 0x2FFE, 16, 14, true, 0, 0x2FFE}, 2},
        {{"ADDQ.B #1,-(A7) steps 2", {0x5227}, 0x7FFE, 16, 14, true, 7, 0x7FFE}, 1},
        {{"ADDQ.L #1,-(A0)", {0x52A0}, 0x2FFC, 24, 22, true, 0, 0x2FFC}, 4},
        {{"ADDQ.W #1,d16(A0)", {0x5268, 0x0010}, 0x3010, 16, 16, false, 0, 0x3000}, 2},
        {{"ADDQ.W #1,d8(A0,D1.W)", {0x5270, 0x1002}, 0x3006, 20, 18, true, 0, 0x3000}, 2},
        {{"ADDQ.L #1,d8(A0,D1.W)", {0x52B0, 0x1002}, 0x3006, 28, 26, true, 0, 0x3000}, 4},
        {{"ADDQ.W #1,abs.W", {0x5278, 0x4000}, 0x4000, 16, 16, false, 0, 0x3000}, 2},
        {{"ADDQ.L #1,abs.L", {0x52B9, 0x0000, 0x4000}, 0x4000, 28, 28, false, 0, 0x3000}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.name);
        const bool dn = c.form.address == 0;
        // The D0 row still needs a harmless place for the memory setup and for the check of the
        // byte behind it.
        const uint32_t at = dn ? 0x6000 : c.form.address;
        runFormCase(c.form, 0, [&] {
            cpu.d[1] = 4;
            poke32(at, 0x11223344);
            // A marker just behind the long, which must survive every operand size.
            pokeByteRaw(at + 4, 0x55);
            if (dn)
                cpu.d[0] = 0x11223344;
        });
        // Memory is big-endian, so the 1 is added at a different place for each size: the byte
        // 0x11 becomes 0x12, the word 0x1122 becomes 0x1123, the long ends in 0x45. In D0 the
        // operand is at the low end, so word and long both give 0x11223345.
        const uint32_t expect = c.size == 1 ? 0x12223344 : c.size == 2 ? 0x11233344 : 0x11223345;
        EXPECT_EQ(dn ? cpu.d[0] : peek32(at), dn ? 0x11223345u : expect);
        EXPECT_EQ(peek8(at + 4), 0x55);
    }
}

// A long travels as two words, high word first, and both reads come before either write. With
// every read answering 0x1234, SUBQ.L #1 works on 0x12341234 and writes 0x1234, then 0x1233. The
// writes carry the times 0 and 4 again, the same as the reads. The marker is still 0 at the first
// access and set from the second on.
TEST_F(Quick, ReadModifyWriteThroughACallback) {
    struct Case {
        const char* name;
        uint16_t opcode;
        std::vector<Access> expect; // kind, size, address, value, time, ioMarker
    } cases[] = {
        {"ADDQ.W #1,(A0)", 0x5250, {{'r', 2, 0xFF8000, 0x1234, 0, 0}, {'w', 2, 0xFF8000, 0x1235, 0, kIoMarkerSet}}},
        {"SUBQ.L #1,(A0)",
         0x5390,
         {{'r', 2, 0xFF8000, 0x1234, 0, 0},
          {'r', 2, 0xFF8002, 0x1234, 4, kIoMarkerSet},
          {'w', 2, 0xFF8000, 0x1234, 0, kIoMarkerSet},
          {'w', 2, 0xFF8002, 0x1233, 4, kIoMarkerSet}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({c.opcode});
        cpu.a[0] = 0xFF8000;
        ioValue = 0x1234;
        run(0);
        // A wrong number of accesses must stop the test here, since the loop indexes both lists.
        ASSERT_EQ(accesses.size(), c.expect.size());
        for (size_t i = 0; i < accesses.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(accesses[i].kind, c.expect[i].kind);
            EXPECT_EQ(accesses[i].address, c.expect[i].address);
            EXPECT_EQ(accesses[i].value, c.expect[i].value);
            EXPECT_EQ(accesses[i].time, c.expect[i].time);
            EXPECT_EQ(accesses[i].ioMarker, c.expect[i].ioMarker);
        }
    }
}

// After a faulting access: no write, no flags, no register step; the
// instruction's own count comes on top of the exception's 56.
TEST_F(Quick, FaultRule) {
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t a0;
        int vector;
        uint32_t faultAddress;
        uint32_t stackedCcr; // the flags as the frame holds them (0x1F before)
        int32_t consumed;
        int last;
    } cases[] = {
        {"ADDQ.W #1,(A0)+ odd", 0x5258, 0x3001, 3, 0x3001, 0x1F, 12 + 56, 12},
        {"SUBQ.L #1,-(A0) odd faults below A0", 0x53A0, 0x1003, 3, 0x0FFF, 0x1F, 24 + 56, 22},
        {"ADDQ.W #1,(A0) unmapped: the flags of the sum stand", 0x5250, 0x500000, 2, 0x500000, 0x15, 12 + 56, 12},
        {"ADDQ.B #1,(A0)+ unmapped keeps A0", 0x5218, 0x500000, 2, 0x500000, 0x15, 12 + 56, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({c.opcode}, 0x1F);
        cpu.a[0] = c.a0;
        // The odd address 0x3001 lies inside this long, so a stray write there would show.
        poke32(0x3000, 0x11223344);
        EXPECT_EQ(run(0), c.consumed);
        EXPECT_EQ(cpu.lastInstructionCycles, c.last);
        EXPECT_EQ(cpu.a[0], c.a0);
        EXPECT_EQ(peek32(0x3000), 0x11223344u);
        EXPECT_EQ(cpu.pc, vectorHandler(c.vector));
        // The 14 bytes of the frame hold, from the top down, the PC at -4, the status register at
        // -6 and the fault address at -12.
        EXPECT_EQ(cpu.a[7], kSsp - 14); // one frame: no second access
        EXPECT_EQ(peek16(kSsp - 6) & 0x1F, c.stackedCcr);
        EXPECT_EQ(peek32(kSsp - 12), c.faultAddress);
        EXPECT_EQ(peek32(kSsp - 4), 0x1002u);
        EXPECT_EQ(cpu.sr & 0x1F, c.stackedCcr); // nothing changed them after the fault
    }
}

// In order: ADDQ.B to an address register, a PC-relative destination, an immediate destination,
// and two MOVEQ patterns with bit 8 set. The stacked PC is the address of the illegal opcode
// itself, not of the word after it.
TEST_F(Quick, IllegalForms) {
    for (uint16_t op : {0x5008, 0x503A, 0x507C, 0x7100, 0x7F80}) {
        SCOPED_TRACE(op);
        start({op});
        EXPECT_EQ(run(0), 36);
        EXPECT_EQ(cpu.pc, vectorHandler(4));
        EXPECT_EQ(peek32(kSsp - 4), 0x1000u);
    }
}

// MOVEQ 4 + MOVEQ 4, then nine passes of ADDQ.W 4, SUBQ.W -(A0) 14 made 16,
// a taken BNE.S that gives the 2 back (8), a looping DBF 12; the tenth pass
// ends with a DBF that runs out, 14 made 16: 8 + 9 * 40 + 44 = 412.
TEST_F(Quick, DbfLoopBurnsThePredictedCycles) {
    start({});
    loadBytes(0x1000, programs::dbf_loop, programs::dbf_loop_size);
    const uint32_t end = 0x1000 + static_cast<uint32_t>(programs::dbf_loop_size);
    cpu.a[0] = 0x3000;
    // The budget equals the predicted total, so the slice must end exactly behind the loop, with
    // no cycles over.
    EXPECT_EQ(run(412), 412);
    EXPECT_EQ(cpu.pc, end);
    // DBF counts in the low word only and stops at -1, so the upper half of D0 stays 0. Ten passes
    // lower A0 by 2 each, which makes the 20 below.
    EXPECT_EQ(cpu.d[0], 0x0000FFFFu);
    EXPECT_EQ(cpu.d[1], 10u);
    EXPECT_EQ(cpu.a[0], 0x3000u - 20);
    EXPECT_EQ(peek16(0x3000 - 20), 0xFFFF);
    // Without the last DBF's 16 the slice ends in front of it.
    start({});
    loadBytes(0x1000, programs::dbf_loop, programs::dbf_loop_size);
    cpu.a[0] = 0x3000;
    EXPECT_EQ(run(412 - 16), 412 - 16);
    // DBF takes two words, so a PC of end - 4 means that the last one has not started.
    EXPECT_EQ(cpu.pc, end - 4);
}

} // namespace
} // namespace korvo::test
