// NBCD: valid and invalid digits with X in, Z only ever cleared, V always
// 0; the memory forms with their steps, cycles and credit; the fault rule.
#include <gtest/gtest.h>
#include "cpu/core.h"
#include "tests/support/single_step.h"

namespace korvo::test {
namespace {

class Nbcd : public SingleStep {};

TEST_F(Nbcd, DigitsCarryAndStickyZ) {
    // NBCD D0; bits 31-8 of D0 never change. CCR: X N Z V C.
    const D0Case cases[] = {
        {"0x01, X clear", 0x4800, 0x00, 0xABCDEF01, 0xABCDEF99, 0x19},
        {"0x00, X clear: no borrow, Z stays set", 0x4800, 0x04, 0xABCDEF00, 0xABCDEF00, 0x04},
        {"0x00, X clear: no borrow, Z stays clear", 0x4800, 0x00, 0xABCDEF00, 0xABCDEF00, 0x00},
        {"0x00, X set", 0x4800, 0x14, 0xABCDEF00, 0xABCDEF99, 0x19},
        {"0x50", 0x4800, 0x00, 0x00000050, 0x00000050, 0x11},
        {"0x99", 0x4800, 0x00, 0x00000099, 0x00000001, 0x11},
        {"0x99, X set: 0 with a borrow, Z stays set", 0x4800, 0x14, 0x00000099, 0x00000000, 0x15},
        {"0x99, X set: Z is never set", 0x4800, 0x10, 0x00000099, 0x00000000, 0x11},
        {"V is cleared", 0x4800, 0x02, 0x00000001, 0x00000099, 0x19},
        {"invalid 0x0B", 0x4800, 0x00, 0x0000000B, 0x0000008F, 0x19},
        {"invalid 0xA0", 0x4800, 0x04, 0x000000A0, 0x00000000, 0x15},
        {"invalid 0x0F, X set", 0x4800, 0x10, 0x0000000F, 0x0000008A, 0x19},
        {"invalid 0xFF", 0x4800, 0x00, 0x000000FF, 0x0000009B, 0x19},
    };
    checkD0Cases(cases);
}

TEST_F(Nbcd, FormsCyclesAndCredit) {
    // The byte at the operand is 0x01; it becomes 0x99.
    const FormCase cases[] = {
        {"NBCD D0 keeps the credit", {0x4800}, 0, 8, 6, true, 0, 0x3000},
        {"NBCD (A0)", {0x4810}, 0x3000, 12, 12, false, 0, 0x3000},
        {"NBCD (A0)+ steps 1", {0x4818}, 0x3000, 12, 12, false, 0, 0x3001},
        {"NBCD (A7)+ steps 2", {0x481F}, 0x8000, 12, 12, false, 7, 0x8002},
        {"NBCD -(A0)", {0x4820}, 0x2FFF, 16, 14, true, 0, 0x2FFF},
        {"NBCD -(A7) works on A7 - 2", {0x4827}, 0x7FFE, 16, 14, true, 7, 0x7FFE},
        {"NBCD d16(A0)", {0x4828, 0x0010}, 0x3010, 16, 16, false, 0, 0x3000},
        {"NBCD d8(A0,D1.W)", {0x4830, 0x1001}, 0x3003, 20, 18, true, 0, 0x3000},
        {"NBCD abs.W", {0x4838, 0x4001}, 0x4001, 16, 16, false, 0, 0x3000},
        {"NBCD abs.L", {0x4839, 0x0000, 0x4001}, 0x4001, 20, 20, false, 0, 0x3000},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        runFormCase(c, 0, [&] {
            cpu.d[0] = 0x01;
            pokeByteRaw(c.address, 0x01);
        });
        EXPECT_EQ(c.address ? peek8(c.address) : cpu.d[0], 0x99u);
        EXPECT_EQ(cpu.sr & 0x1F, 0x19u);
    }
}

TEST_F(Nbcd, FaultRule) {
    // A write that no region takes: the flags of the result (of 0xFF) stand
    // and (A0)+ does not step.
    start({0x4818}, 0x04);
    cpu.a[0] = 0x500000;
    EXPECT_EQ(run(0), 12 + 56);
    EXPECT_EQ(cpu.pc, vectorHandler(2));
    EXPECT_EQ(cpu.a[0], 0x500000u);
    EXPECT_EQ(peek16(kSsp - 6) & 0x1F, 0x19);
    // A read that asks for a bus error: no flags, no write, -(A0) kept.
    start({0x4820}, 0x04);
    cpu.a[0] = 0xFF8002;
    onAccess = [](const Access&) { cpuRequestBusError(); };
    EXPECT_EQ(run(0), 16 + 56);
    EXPECT_EQ(accesses.size(), 1u);
    EXPECT_EQ(cpu.a[0], 0xFF8002u);
    EXPECT_EQ(cpu.sr & 0x1F, 0x04u);
}

} // namespace
} // namespace korvo::test
