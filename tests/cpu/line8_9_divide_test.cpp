// DIVU and DIVS: quotient and remainder, overflow, the zero divide, the
// signed corners, the fixed count of every source form and exit, and the
// end at a faulting source read.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/support/line8_9_fixture.h"

namespace korvo::test {
namespace {

class Line89Divide : public Line89Fixture {};

constexpr uint16_t kDivu = 0x80C0, kDivs = 0x81C0;

// Into D0 from #imm, D1, or (A0) at an address nothing maps (which reads
// all ones). CCR: X N Z V C; X is kept.
TEST_F(Line89Divide, QuotientRemainderAndOverflow) {
    struct Case {
        const char* name;
        uint16_t opcode;
        std::vector<uint16_t> ext;
        uint32_t d0, d1, ccrIn, d0After, ccrOut;
        int count;
    } const cases[] = {
        {"DIVU #7: 100", kDivu | 0x3C, {7}, 100, 0, 0x1F, 0x0002000E, 0x10, 137},
        {"DIVU #1: quotient 0xFFFF sets N", kDivu | 0x3C, {1}, 0x0000FFFF, 0, 0x00, 0x0000FFFF, 0x08, 137},
        {"DIVU #2: quotient 0x8000 sets N", kDivu | 0x3C, {2}, 0x00010000, 0, 0x00, 0x00008000, 0x08, 137},
        {"DIVU #1 overflows", kDivu | 0x3C, {1}, 0x00010000, 0, 0x1D, 0x00010000, 0x12, 137},
        {"DIVU #$FFFF: quotient 0x10001 overflows", kDivu | 0x3C, {0xFFFF}, 0xFFFFFFFF, 0, 0x0D, 0xFFFFFFFF, 0x02, 137},
        {"DIVU D1: 0 / 5", kDivu | 0x01, {}, 0, 5, 0x0B, 0x00000000, 0x04, 133},
        {"DIVU D1 takes its low word", kDivu | 0x01, {}, 100, 0xFFFF0007, 0x00, 0x0002000E, 0x00, 133},
        {"DIVU D0,D0 divides by its own old low word", kDivu | 0x00, {}, 0x00030004, 0, 0x00, 0x0000C001, 0x08, 133},
        {"DIVU unmapped source divides by 65535", kDivu | 0x10, {}, 0x0001FFFE, 0, 0x00, 0x00000002, 0x00, 137},
        {"DIVS #2: -7", kDivs | 0x3C, {2}, 0xFFFFFFF9, 0, 0x10, 0xFFFFFFFD, 0x18, 154},
        {"DIVS #-2: 7", kDivs | 0x3C, {0xFFFE}, 7, 0, 0x00, 0x0001FFFD, 0x08, 154},
        {"DIVS #-2: -7", kDivs | 0x3C, {0xFFFE}, 0xFFFFFFF9, 0, 0x00, 0xFFFF0003, 0x00, 154},
        {"DIVS #1: -32768 fits", kDivs | 0x3C, {1}, 0xFFFF8000, 0, 0x00, 0x00008000, 0x08, 154},
        {"DIVS #1: 32768 overflows", kDivs | 0x3C, {1}, 0x00008000, 0, 0x0D, 0x00008000, 0x02, 154},
        {"DIVS #-1: 32768 gives -32768", kDivs | 0x3C, {0xFFFF}, 0x00008000, 0, 0x00, 0x00008000, 0x08, 154},
        {"DIVS #-1: 0x80000000 overflows", kDivs | 0x3C, {0xFFFF}, 0x80000000, 0, 0x15, 0x80000000, 0x12, 154},
        {"DIVS #1: 0x80000000 overflows", kDivs | 0x3C, {1}, 0x80000000, 0, 0x00, 0x80000000, 0x02, 154},
        {"DIVS #32767: quotient 32767 fits", kDivs | 0x3C, {0x7FFF}, 0x3FFF0001, 0, 0x00, 0x00007FFF, 0x00, 154},
        {"DIVS D1 sign-extends its low word", kDivs | 0x01, {}, 10, 0x0000FFFB, 0x00, 0x0000FFFE, 0x08, 150},
        {"DIVS unmapped source divides by -1", kDivs | 0x10, {}, 5, 0, 0x00, 0x0000FFFB, 0x08, 154},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t end = placeFresh(c.opcode, c.ext, 0x2700 | c.ccrIn);
        cpu.d[0] = c.d0;
        cpu.d[1] = c.d1;
        cpu.a[0] = 0x200000;
        cpu.pairingCredit = 4;
        EXPECT_EQ(run(0), (c.count + 3) & ~3);
        EXPECT_EQ(cpu.d[0], c.d0After);
        EXPECT_EQ(ccr(), c.ccrOut);
        EXPECT_EQ(cpu.lastInstructionCycles, c.count);
        EXPECT_EQ(cpu.pairingCredit, 4);
        EXPECT_EQ(cpu.pc, end);
    }
}

// Every source form, both instructions, all three exits: the read at the
// instruction's start, then the fixed count, rounded with any wait states;
// the credit cleared only on the grid. Memory sources read the recording
// region (A0 = 0xFF8010, D1 = 0); PC-relative ones read RAM.
TEST_F(Line89Divide, CountOfEveryFormAndExit) {
    struct Form {
        const char* name;
        unsigned mode, reg;
        std::vector<uint16_t> ext; // #imm: the divisor is appended
        bool callback;
        uint32_t ramAt;            // where a PC-relative divisor lies
        int ea;
    } const forms[] = {
        {"D3", 0, 3, {}, false, 0, 0},
        {"(A0)", 2, 0, {}, true, 0, 4},
        {"(A0)+", 3, 0, {}, true, 0, 4},
        {"-(A0)", 4, 0, {}, true, 0, 6},
        {"d16(A0)", 5, 0, {0x0002}, true, 0, 8},
        {"d8(A0,D1)", 6, 0, {0x1004}, true, 0, 10},
        {"abs.W", 7, 0, {0x8020}, true, 0, 8},
        {"abs.L", 7, 1, {0x00FF, 0x8030}, true, 0, 12},
        {"d16(PC)", 7, 2, {0x0100}, false, 0x1102, 8},
        {"d8(PC,D1)", 7, 3, {0x1010}, false, 0x1012, 10},
        {"#imm", 7, 4, {}, false, 0, 4},
    };
    enum Exit { kCompleted, kOverflow, kZero };
    for (uint16_t base : {kDivu, kDivs}) {
        for (const Form& f : forms) {
            for (Exit exit : {kCompleted, kOverflow, kZero}) {
                for (int wait : {0, 2}) {
                    SCOPED_TRACE(std::string(base == kDivu ? "DIVU " : "DIVS ") + f.name + " exit " +
                                 std::to_string(exit) + " wait " + std::to_string(wait));
                    SetUp();
                    resetAt(0x1000, 0x2715);
                    const uint16_t divisor = exit == kCompleted ? 2 : exit == kOverflow ? 1 : 0;
                    std::vector<uint16_t> ext = f.ext;
                    if (f.mode == 7 && f.reg == 4)
                        ext.push_back(divisor);
                    const uint32_t end = place(base | f.mode << 3 | f.reg, ext);
                    if (f.ramAt)
                        poke16(f.ramAt, divisor);
                    cpu.d[3] = 0xAAAA0000 | divisor;
                    cpu.a[0] = 0xFF8010;
                    cpu.d[1] = 0;
                    cpu.d[0] = exit == kCompleted ? 100 : 0x00010000;
                    ioValue = divisor;
                    ioWaitStates = wait;
                    cpu.Odometer = 1000;
                    cpu.pairingCredit = 4;
                    const uint32_t ssp = cpu.a[7];
                    const int32_t charged = run(0);

                    const int calls = f.callback ? 1 : 0;
                    ASSERT_EQ(accesses.size(), static_cast<size_t>(calls));
                    if (calls) {
                        EXPECT_EQ(accesses[0].time, 1000);
                    }
                    const int n = (exit == kZero ? 38 : base == kDivu ? 133 : 150) + f.ea;
                    EXPECT_EQ(charged, (n + wait * calls + 3) & ~3);
                    EXPECT_EQ(cpu.lastInstructionCycles, n);
                    EXPECT_EQ(cpu.pairingCredit, n % 4 == 0 ? 0 : 4);
                    if (exit == kZero) {
                        EXPECT_EQ(cpu.pc, vectorHandler(5));
                        EXPECT_EQ(cpu.a[7], ssp - 6);
                        EXPECT_EQ(peek32(ssp - 4), end);
                        EXPECT_EQ(peek16(ssp - 6) & 0x1Fu, 0x15u);
                        EXPECT_EQ(ccr(), 0x15u);
                        EXPECT_EQ(cpu.d[0], 0x00010000u);
                    } else {
                        EXPECT_EQ(cpu.pc, end);
                        EXPECT_EQ(cpu.d[0], exit == kCompleted ? 50u : 0x00010000u);
                        EXPECT_EQ(ccr(), exit == kCompleted ? 0x10u : 0x12u);
                    }
                }
            }
        }
    }
}

// The zero divide after the source's register step; only the low word of a
// register divisor counts; the exception's own accesses come at the start.
TEST_F(Line89Divide, ZeroDivideAfterTheStep) {
    struct Case {
        const char* name;
        uint16_t opcode;
        std::vector<uint16_t> ext;
        uint32_t a0After;
        int count;
    } const cases[] = {
        {"DIVU (A0)+,D6", 0x8CD8, {}, 0x3002, 42},
        {"DIVU -(A0),D6", 0x8CE0, {}, 0x2FFE, 44},
        {"DIVS $1234(A0),D6", 0x8DE8, {0x1234}, 0x3000, 46},
        {"DIVU D1,D6 with D1 = $10000", 0x8CC1, {}, 0x3000, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t end = placeFresh(c.opcode, c.ext, 0x271F);
        cpu.a[0] = 0x3000;
        cpu.d[1] = 0x00010000;
        cpu.d[6] = 0x12345678;
        const uint32_t ssp = cpu.a[7];
        run(0);
        EXPECT_EQ(cpu.a[0], c.a0After);
        EXPECT_EQ(cpu.d[6], 0x12345678u);
        EXPECT_EQ(cpu.lastInstructionCycles, c.count);
        EXPECT_EQ(peek32(ssp - 4), end);
        EXPECT_EQ(peek16(ssp - 6) & 0x1Fu, 0x1Fu); // C too
        EXPECT_EQ(cpu.pc, vectorHandler(5));
    }

    // With the supervisor stack in the recording region the two stack
    // writes meet their callbacks at the start, later only by wait states.
    placeFresh(0x80D1); // DIVU (A1),D0
    cpu.a[1] = 0xFF8000;
    cpu.a[7] = 0xFF8100;
    cpu.Odometer = 1000;
    ioValue = 0;
    ioWaitStates = 2;
    EXPECT_EQ(run(0), (42 + 4 * 2 + 3) & ~3);
    ASSERT_EQ(accesses.size(), 4u);
    const int32_t times[] = {1000, 1002, 1006, 1006};
    const char kinds[] = {'r', 'w', 'w', 'w'};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(accesses[i].kind, kinds[i]);
        EXPECT_EQ(accesses[i].time, times[i]);
    }
    EXPECT_EQ(accesses[3].address, 0xFF80FAu);
}

// A zero divide whose own entry gives way to a bus error at its first stack
// write (the supervisor stack in the recording region): the bus error's
// frame stands, and the division still charges and stores its zero-divide
// count on top of the bus error's 56, as every other exception raiser of the
// core does; the fault rule of lines 8 and 9 covers operand accesses only.
TEST_F(Line89Divide, ZeroDivideWhoseEntryGivesWayToABusError) {
    struct Case {
        const char* name;
        uint16_t opcode;
        std::vector<uint16_t> ext;
        int count;
    } const cases[] = {
        {"DIVU #0,D0", kDivu | 0x3C, {0}, 42},
        {"DIVS -(A0),D0", kDivs | 0x20, {}, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        placeFresh(c.opcode, c.ext, 0x2715);
        cpu.a[0] = 0x3002;
        cpu.a[7] = 0xFF8100;
        cpu.d[0] = 100;
        cpu.pairingCredit = 4;
        onAccess = [](const Access&) {
            if (accesses.size() == 1)
                cpuRequestBusError();
        };
        EXPECT_EQ(run(0), (56 + c.count + 3) & ~3);
        EXPECT_EQ(cpu.lastInstructionCycles, c.count);
        EXPECT_EQ(cpu.pairingCredit, c.count % 4 == 0 ? 0 : 4);
        EXPECT_EQ(cpu.pc, vectorHandler(2));
        EXPECT_EQ(cpu.a[7], 0xFF8100u - 14);
        EXPECT_EQ(cpu.d[0], 100u);
        EXPECT_EQ(ccr(), 0x15u);
    }
}

// A traced division: a zero divide's entry clears T, so no trace follows
// it; a completed one is traced with the next instruction's address.
TEST_F(Line89Divide, TraceAfterACompletedDivisionButNotAfterAZeroDivide) {
    for (uint16_t divisor : {0, 2}) {
        SCOPED_TRACE(divisor);
        const uint32_t end = placeFresh(kDivu | 0x3C, {divisor}, 0xA700);
        cpu.d[0] = 100;
        const uint32_t ssp = cpu.a[7];
        const int32_t charged = run(0);
        if (divisor == 0) {
            EXPECT_EQ(charged, 44);
            EXPECT_EQ(cpu.pc, vectorHandler(5));
            EXPECT_EQ(cpu.a[7], ssp - 6);
            EXPECT_EQ(peek16(ssp - 6), 0xA700);
        } else {
            EXPECT_EQ(charged, 140 + 36);
            EXPECT_EQ(cpu.pc, vectorHandler(9));
            EXPECT_EQ(peek32(ssp - 4), end);
            EXPECT_EQ(cpu.d[0], 50u);
        }
        EXPECT_EQ(cpu.sr & 0x8000, 0u);
    }
}

// A faulting source read ends the instruction: no zero test, no division,
// no step of (An)+, the predecrement stands, nothing of the count charged.
TEST_F(Line89Divide, FaultingSourceRead) {
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t a0, a0After;
    } const cases[] = {
        {"DIVU (A0)+,D0 odd", 0x80D8, 0x3001, 0x3001},
        {"DIVS -(A0),D0 odd", 0x81E0, 0x3003, 0x3001},
        {"DIVU (A0),D0 odd", 0x80D0, 0x3001, 0x3001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t end = startFaultCase(c.opcode);
        cpu.a[0] = c.a0;
        cpu.d[0] = 100;
        EXPECT_EQ(run(0), 56); // one frame, no zero divide on top
        EXPECT_EQ(cpu.a[0], c.a0After);
        EXPECT_EQ(cpu.d[0], 100u);
        expectEndedAtFault(end, 3, kFaultCaseFlags, c.a0After);
    }
}

} // namespace
} // namespace korvo::test
