// LEA and PEA: the address of every control form, cycles, the credit they
// drop, the capture of their extension words and a push that faults.
#include <gtest/gtest.h>
#include <vector>
#include "cpu/core.h"
#include "tests/support/single_step.h"

namespace korvo::test {
namespace {

class Address : public SingleStep {};

TEST_F(Address, EveryControlFormIntoLeaAndPea) {
    // A0 = 0x3000, D0 = 0x0001FFF0 (its low word is -16); the instruction at 0x1000.
    struct Case {
        const char* name;
        uint16_t lea; // LEA <ea>,A1
        uint16_t pea;
        std::vector<uint16_t> extension;
        uint32_t address;
        int leaCycles;
        int peaCycles;
    } cases[] = {
        {"(A0)", 0x43D0, 0x4850, {}, 0x3000, 4, 12},
        {"d16(A0)", 0x43E8, 0x4868, {0xFFF0}, 0x2FF0, 8, 16},
        {"d8(A0,D0.W)", 0x43F0, 0x4870, {0x0004}, 0x2FF4, 16, 20},
        {"d8(A0,D0.L)", 0x43F0, 0x4870, {0x0804}, 0x00022FF4, 16, 20},
        {"abs.W sign-extends", 0x43F8, 0x4878, {0x8000}, 0xFFFF8000, 8, 16},
        {"abs.L keeps all 32 bits", 0x43F9, 0x4879, {0x1234, 0x5678}, 0x12345678, 12, 20},
        {"d16(PC) from the extension word", 0x43FA, 0x487A, {0x0100}, 0x1102, 8, 16},
        {"d8(PC,D0.W)", 0x43FB, 0x487B, {0x0020}, 0x1012, 12, 20},
    };
    for (const Case& c : cases) {
        for (bool push : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (push ? " PEA" : " LEA"));
            std::vector<uint16_t> words{push ? c.pea : c.lea};
            words.insert(words.end(), c.extension.begin(), c.extension.end());
            start(words, 0x1F);
            cpu.a[0] = 0x3000;
            cpu.a[1] = 0xAAAAAAAA;
            cpu.d[0] = 0x0001FFF0;
            cpu.a[7] = 0x8000;
            cpu.pairingCredit = 4;
            const int n = push ? c.peaCycles : c.leaCycles;
            EXPECT_EQ(run(0), n);
            EXPECT_EQ(cpu.lastInstructionCycles, n);
            EXPECT_EQ(cpu.pairingCredit, 0);
            EXPECT_EQ(cpu.pc, 0x1002u + 2 * static_cast<uint32_t>(c.extension.size()));
            EXPECT_EQ(cpu.sr & 0x1F, 0x1Fu);
            EXPECT_EQ(cpu.a[1], push ? 0xAAAAAAAAu : c.address);
            EXPECT_EQ(cpu.a[7], push ? 0x7FFCu : 0x8000u);
            if (push) {
                EXPECT_EQ(peek32(0x7FFC), c.address);
            }
        }
    }
}

TEST_F(Address, NoMaskingAndTheOldStackPointer) {
    start({0x41E8, 0x0004}); // LEA 4(A0),A0
    cpu.a[0] = 0x00FFFFFE;
    run(0);
    EXPECT_EQ(cpu.a[0], 0x01000002u);
    start({0x4857}); // PEA (A7)
    cpu.a[7] = 0x1000 + 0x4000;
    run(0);
    EXPECT_EQ(peek32(0x4FFC), 0x5000u);
    EXPECT_EQ(cpu.a[7], 0x4FFCu);
}

TEST_F(Address, PeaWithAnOddUserStack) {
    startFresh({0x4878, 0x2000}, 0x0000); // PEA $2000.W
    cpu.a[7] = 0x7001;
    EXPECT_EQ(run(0), 56 + 16);
    EXPECT_EQ(cpu.pc, vectorHandler(3));
    EXPECT_EQ(cpu.ASP, 0x7001u); // the user stack pointer is not lowered
    EXPECT_EQ(cpu.a[7], kSsp - 14);
    EXPECT_EQ(peek32(kSsp - 12), 0x6FFDu);
    EXPECT_EQ(peek32(kSsp - 4), 0x1004u);
}

// PEA (A2) at 0x1000 pushes 0x0ABCDEF0 over the extension words of the
// instruction behind it, after capturing that instruction's first two words.
TEST_F(Address, ExtensionWordsAfterACapture) {
    struct Case {
        const char* name;
        std::vector<uint16_t> next;
        uint32_t sp;
        uint32_t a1;
    } cases[] = {
        {"LEA d16(A0),A1 takes the displacement as it was", {0x43E8, 0x0010}, 0x1008, 0x3010},
        {"LEA abs.L,A1: high word as it was, low word as pushed", {0x43F9, 0x0001, 0x2000}, 0x1008, 0x0001DEF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> words{0x4852};
        words.insert(words.end(), c.next.begin(), c.next.end());
        start(words);
        cpu.a[0] = 0x3000;
        cpu.a[2] = 0x0ABCDEF0;
        cpu.a[7] = c.sp;
        run(0);
        run(0);
        EXPECT_EQ(cpu.a[1], c.a1);
    }
}

} // namespace
} // namespace korvo::test
