// JMP, JSR, RTS, RTR, LINK and UNLK: targets, return addresses, stack
// frames, cycles, the fetch-region lookup, the prefetch capture and the
// stack accesses that fault.
#include <gtest/gtest.h>
#include <vector>
#include "cpu/core.h"
#include "test_programs.h"
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

constexpr uint16_t kNop = 0x4E71;
constexpr uint16_t kIllegal = 0x4AFC;
constexpr uint32_t kSsp = 0x10000;

class ControlFlow : public CpuFixture {};

TEST_F(ControlFlow, JumpTargetsReturnAddressesAndCycles) {
    // Each instruction sits at 0x1000. A0 = 0x3000, A7 = 0x8000, D1 = 0x10.
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t target;
        bool pushes;        // JSR: the return address at A7 - 4
        uint32_t returnAddress;
        int32_t consumed;   // from a start on the 4-cycle grid
        int nominal;
        bool creditKept;
    } cases[] = {
        {"JMP (A0)", {0x4ED0}, 0x3000, false, 0, 8, 8, false},
        {"JMP d16(A0)", {0x4EE8, 0xFFF0}, 0x2FF0, false, 0, 12, 10, true},
        {"JMP d8(A0,D1.W)", {0x4EF0, 0x1004}, 0x3014, false, 0, 16, 14, true},
        {"JMP abs.W", {0x4EF8, 0x2000}, 0x2000, false, 0, 12, 10, true},
        {"JMP abs.L", {0x4EF9, 0x0001, 0x2000}, 0x12000, false, 0, 12, 12, false},
        {"JMP d16(PC)", {0x4EFA, 0x0100}, 0x1102, false, 0, 12, 10, true},
        {"JMP d8(PC,D1.L)", {0x4EFB, 0x18FE}, 0x1010, false, 0, 16, 14, true},
        {"JMP to an odd address", {0x4ED0 | 2}, 0x3001, false, 0, 8, 8, false},
        {"JSR (A0)", {0x4E90}, 0x3000, true, 0x1002, 16, 16, false},
        {"JSR (A7) uses A7 before the push", {0x4E97}, 0x8000, true, 0x1002, 16, 16, false},
        {"JSR d16(A7)", {0x4EAF, 0x0010}, 0x8010, true, 0x1004, 20, 18, true},
        {"JSR d8(A0,A7.L)", {0x4EB0, 0xF8FC}, 0xAFFC, true, 0x1004, 24, 22, true},
        {"JSR abs.W", {0x4EB8, 0x2000}, 0x2000, true, 0x1004, 20, 18, true},
        {"JSR abs.L pushes the address after its two words", {0x4EB9, 0x0000, 0x2000}, 0x2000, true, 0x1006, 20, 20, false},
        {"JSR d16(PC)", {0x4EBA, 0x0100}, 0x1102, true, 0x1004, 20, 18, true},
        {"JSR d8(PC,D1.W)", {0x4EBB, 0x1002}, 0x1014, true, 0x1004, 24, 22, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(c.words);
        cpu.a[0] = 0x3000;
        cpu.a[2] = 0x3001;
        cpu.a[7] = 0x8000;
        cpu.d[1] = 0x10;
        cpu.pairingCredit = 4;
        poke32(0x7FFC, 0xA5A5A5A5);
        EXPECT_EQ(run(0), c.consumed);
        EXPECT_EQ(cpu.pc, c.target);
        EXPECT_EQ(cpu.lastInstructionCycles, c.nominal);
        EXPECT_EQ(cpu.pairingCredit, c.creditKept ? 4 : 0);
        EXPECT_EQ(cpu.a[7], c.pushes ? 0x7FFCu : 0x8000u);
        EXPECT_EQ(peek32(0x7FFC), c.pushes ? c.returnAddress : 0xA5A5A5A5u);
        EXPECT_EQ(cpu.sr, 0x2700u); // no flag changes
        EXPECT_EQ(cpuIsHalted(), false);
    }
}

TEST_F(ControlFlow, ATopAddressByteIsKeptAndMakesTheFetchRegionBeLookedUpAgain) {
    // One slice: JMP $01002000, there JSR (A0) to $01003000, there TRAP #0.
    resetAt(0x1000);
    program(0x1000, {0x4EF9, 0x0100, 0x2000});
    program(0x2000, {0x4E90});
    program(0x3000, {0x4E40});
    cpu.a[0] = 0x01003000;
    EXPECT_EQ(run(40), 12 + 16 + 36);
    EXPECT_EQ(peek32(kSsp - 4), 0x01002002u);      // the return address carries it
    EXPECT_EQ(peek32(kSsp - 4 - 4), 0x01003002u);  // so does the PC the trap stacks
    EXPECT_EQ(cpu.pc, vectorHandler(32));
    EXPECT_EQ(cpu.fetchLow, 0u);
}

TEST_F(ControlFlow, TargetInNoFetchRegionCutsTheSliceAndTheBusErrorStacksIt) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t a7After;
    } cases[] = {
        {"JMP abs.W $8000 is looked up at $FF8000", {0x4EF8, 0x8000}, kSsp},
        {"JSR still pushes and lowers A7", {0x4EB8, 0x8000}, kSsp - 4},
        {"RTS to the all-ones long of an unmapped stack", {0x4E75}, 0x500004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t at = startFresh(c.words);
        program(at, {kNop, kNop});
        if (c.words[0] == 0x4E75)
            cpu.a[7] = 0x500000;
        int result = 0;
        run(1000, &result); // cut after the one instruction
        EXPECT_EQ(result, kSliceDone);
        const uint32_t target = c.words[0] == 0x4E75 ? 0xFFFFFFFF : 0xFFFF8000;
        EXPECT_EQ(cpu.pc, target);
        EXPECT_EQ(cpu.a[7], c.a7After);
        EXPECT_TRUE(cpu.busErrorRequest);
        cpu.a[7] = kSsp;
        run(0);
        EXPECT_EQ(cpu.pc, vectorHandler(2) + 2);
        EXPECT_EQ(peek32(kSsp - 4), target);
    }
}

TEST_F(ControlFlow, JsrPushIntoTheSubroutineLeavesItsFirstWordsCaptured) {
    // JSR $2000.W at 0x1000 pushes 0x00001004; the subroutine is a JMP.
    struct Case {
        const char* name;
        uint32_t sp;                 // the push writes sp - 4 .. sp - 1
        std::vector<uint16_t> sub;
        uint32_t pcAfterSub;
    } cases[] = {
        {"push elsewhere", kSsp, {0x4EF8, 0x3000}, 0x3000},
        {"push over opcode and first extension word: both from the capture", 0x2004, {0x4EF8, 0x3000}, 0x3000},
        {"push over both words of abs.L: high word captured, low word from memory", 0x2006,
         {0x4EF9, 0x0001, 0x3000}, 0x00011004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({0x4EB8, 0x2000});
        program(0x2000, c.sub);
        cpu.a[7] = c.sp;
        run(0);
        EXPECT_EQ(peek32(c.sp - 4), 0x1004u);
        EXPECT_EQ(cpu.pc, 0x2000u);
        run(0);
        EXPECT_EQ(cpu.pc, c.pcAfterSub);
    }
}

TEST_F(ControlFlow, LinkReadsItsDisplacementFromMemoryAfterThePush) {
    // LINK A6,#0 at 0x1000 with ILLEGAL behind it; the push of A6 lands on
    // the displacement word and the next opcode. Neither comes from the
    // capture: the displacement is the pushed high word, the next
    // instruction the pushed low word (NOP).
    resetAt(0x1000);
    program(0x1000, {0x4E56, 0x0000, kIllegal});
    cpu.a[6] = 0xFFF84E71;
    cpu.a[7] = 0x1006;
    EXPECT_EQ(run(0), 16);
    EXPECT_EQ(cpu.a[6], 0x1002u);
    EXPECT_EQ(cpu.a[7], 0x1002u - 8);
    run(0);
    EXPECT_EQ(cpu.pc, 0x1006u); // the NOP ran, not ILLEGAL
}

// JSR $2000.W pushes over the first extension word of the instruction at
// 0x2000 after capturing it. LINK and STOP read that word from memory, also
// when their opcode came from the capture: both see the pushed 0x0000.
TEST_F(ControlFlow, LinkAndStopReadTheirWordFromMemoryAfterACapturedOpcode) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t sp;         // for the second instruction
        uint32_t a7After;
        uint32_t srAfter;
    } cases[] = {
        // Its own push goes to the recording region, which takes no capture.
        {"LINK A6,#16", {0x4E56, 0x0010}, 0xFF9000, 0xFF8FFC, 0x2700},
        {"STOP #$2700", {0x4E72, 0x2700}, 0x8000, 0 /* the user stack pointer */, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({0x4EB8, 0x2000});
        program(0x2000, {c.words[0], c.words[1], kNop});
        cpu.a[7] = 0x2006;
        run(0);
        EXPECT_EQ(peek16(0x2002), 0x0000);
        cpu.a[7] = c.sp;
        run(0);
        EXPECT_EQ(cpu.a[7], c.a7After);
        EXPECT_EQ(cpu.sr, c.srAfter);
        EXPECT_EQ(cpu.pc, 0x2004u);
    }
}

TEST_F(ControlFlow, LinkAndUnlk) {
    struct Case {
        const char* name;
        uint16_t op;
        uint16_t displacement;      // LINK only
        uint32_t a5, a6, a7;
        uint32_t stackLong;         // UNLK: the long at the frame pointer
        uint32_t a5After, a6After, a7After;
        uint32_t pushed;            // LINK: the long at the new frame pointer
        int32_t consumed;
    } cases[] = {
        {"LINK A6,#-20", 0x4E56, 0xFFEC, 0, 0x1234, 0x8000, 0, 0, 0x7FFC, 0x7FFC - 20, 0x1234, 16},
        {"LINK A7,#-8 pushes the old A7", 0x4E57, 0xFFF8, 0, 0, 0x1000, 0, 0, 0, 0xFF4, 0x1000, 16},
        {"LINK A5,#8", 0x4E55, 0x0008, 0x5555, 0, 0x8000, 0, 0x7FFC, 0, 0x8004, 0x5555, 16},
        {"UNLK A6", 0x4E5E, 0, 0, 0x7000, 0x6000, 0xCAFE0000, 0, 0xCAFE0000, 0x7004, 0, 12},
        {"UNLK A7 loads A7 with the long at A7", 0x4E5F, 0, 0, 0, 0x7000, 0x12340, 0, 0, 0x12340, 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({c.op, c.displacement}, 0x2700, 0x4000);
        cpu.a[5] = c.a5;
        cpu.a[6] = c.a6;
        cpu.a[7] = c.a7;
        const bool link = c.op < 0x4E58;
        if (!link)
            poke32(c.op == 0x4E5F ? c.a7 : c.a6, c.stackLong);
        cpu.pairingCredit = 4;
        EXPECT_EQ(run(0), c.consumed);
        EXPECT_EQ(cpu.a[5], c.a5After);
        EXPECT_EQ(cpu.a[6], c.a6After);
        EXPECT_EQ(cpu.a[7], c.a7After);
        if (link) {
            EXPECT_EQ(peek32(c.a7 - 4), c.pushed);
        }
        EXPECT_EQ(cpu.pc, link ? 0x4004u : 0x4002u);
        EXPECT_EQ(cpu.pairingCredit, 0);
    }
}

// Nothing is charged before the stack accesses: a long reaches a region
// handler as two word calls at the instruction's start and 4 cycles later.
TEST_F(ControlFlow, StackAccessesAreMadeAtTheInstructionStart) {
    struct Case {
        const char* name;
        uint16_t op;
        std::vector<ExpectedAccess> accesses;
    } cases[] = {
        {"JSR (A0)", 0x4E90, {{'w', 0xFF8FFC, 0}, {'w', 0xFF8FFE, 4}}},
        {"LINK A6,#0", 0x4E56, {{'w', 0xFF8FFC, 0}, {'w', 0xFF8FFE, 4}}},
        {"RTS", 0x4E75, {{'r', 0xFF9000, 0}, {'r', 0xFF9002, 4}}},
        {"UNLK A7", 0x4E5F, {{'r', 0xFF9000, 0}, {'r', 0xFF9002, 4}}},
        {"RTR", 0x4E77, {{'r', 0xFF9000, 0}, {'r', 0xFF9002, 0}, {'r', 0xFF9004, 4}}},
        {"RTE", 0x4E73, {{'r', 0xFF9000, 0}, {'r', 0xFF9002, 0}, {'r', 0xFF9004, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({c.op, 0x0000});
        cpu.a[0] = 0x2000;
        cpu.a[7] = 0xFF9000;
        ioValue = 0x2700;
        cpu.Odometer = 1000;
        run(0);
        expectAccesses(c.accesses, 1000);
    }
}

TEST_F(ControlFlow, RtsAndRtrReturn) {
    startFresh({0x4E75});      // RTS
    program(0x2000, {0x4E77}); // RTR
    poke32(0x7000, 0x2000);
    poke16(0x7004, 0xFFFF);    // RTR's word: T, S and mask bits are ignored
    poke32(0x7006, 0x3000);
    cpu.a[7] = 0x7000;
    EXPECT_EQ(run(0), 16);
    EXPECT_EQ(cpu.pc, 0x2000u);
    EXPECT_EQ(cpu.a[7], 0x7004u);
    EXPECT_EQ(run(0), 20);
    EXPECT_EQ(cpu.pc, 0x3000u);
    EXPECT_EQ(cpu.a[7], 0x700Au);
    EXPECT_EQ(cpu.sr, 0x271Fu);
    EXPECT_EQ(cpu.lastInstructionCycles, 20);
}

// A stack access at an odd user stack pointer: the address error's frame lies
// on the supervisor stack and its handler runs from its first word; the
// instruction loads nothing from the failed access and leaves the user stack
// pointer (now ASP) as the fault found it.
TEST_F(ControlFlow, OddUserStackRaisesAnAddressErrorWhosePCStays) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t stackedPC;
        uint32_t userSpAfter;
        int32_t consumed;
    } cases[] = {
        {"RTS", {0x4E75}, 0x1002, 0x3001, 72},
        {"RTR keeps the flags", {0x4E77}, 0x1002, 0x3001, 76},
        {"UNLK A6 loads nothing", {0x4E5E}, 0x1002, 0x3001, 68},
        {"JSR stacks its target and writes nothing", {0x4E90}, 0x2000, 0x3001, 72},
        {"LINK stacks its displacement word's address", {0x4E56, 0xFFF0}, 0x1002, 0x3001, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(c.words, 0x0013);
        cpu.a[0] = 0x2000;
        cpu.a[6] = 0x5001;
        cpu.a[7] = 0x3001;
        cpu.ASP = kSsp;
        poke32(0x2FFC, 0x12345678);
        EXPECT_EQ(run(0), c.consumed);
        EXPECT_EQ(cpu.pc, vectorHandler(3));
        EXPECT_EQ(cpu.a[7], kSsp - 14);
        EXPECT_EQ(cpu.ASP, c.userSpAfter);
        EXPECT_EQ(peek32(kSsp - 4), c.stackedPC);
        EXPECT_EQ(peek16(kSsp - 6), 0x0013);
        EXPECT_EQ(cpu.sr, 0x2013u);
        EXPECT_EQ(cpu.a[6], 0x5001u);
        EXPECT_EQ(peek32(0x2FFC), 0x12345678u);
    }
}

// In supervisor mode an odd stack address leaves the address error no stack
// for its frame: a double fault, and the processor halts.
TEST_F(ControlFlow, OddSupervisorStackHalts) {
    struct Case {
        const char* name;
        uint16_t op;
    } cases[] = {
        {"RTE", 0x4E73},
        {"RTS", 0x4E75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({c.op});
        cpu.a[6] = 0x5001;
        cpu.a[7] = 0x5001;
        int result = 0;
        run(100, &result);
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(cpuIsHalted());
    }
}

// UNLK reads through an odd frame pointer before it becomes the stack
// pointer, so the address error stacks an ordinary frame.
TEST_F(ControlFlow, UnlkWithAnOddFramePointerTakesAnOrdinaryAddressError) {
    startFresh({0x4E5E});
    cpu.a[6] = 0x5001;
    int result = 0;
    run(0, &result);
    EXPECT_EQ(result, kSliceDone);
    EXPECT_EQ(cpu.pc, vectorHandler(3));
    EXPECT_EQ(cpu.a[7], kSsp - 14);
    EXPECT_EQ(peek32(kSsp - 12), 0x5001u);
    EXPECT_EQ(cpu.a[6], 0x5001u);
}

// A bus error requested by the region that holds the stack, on the first or
// the second read of a return: the handler runs with the frame and PC that
// the exception set, and nothing is loaded from the failed read.
TEST_F(ControlFlow, BusErrorOnAStackReadKeepsTheExceptionsStackAndPC) {
    struct Case {
        const char* name;
        uint16_t op;
        int faultingRead;    // the read callback that requests it, counted from 0
        uint32_t a7After;
        uint32_t srAfter;
        int32_t consumed;
    } cases[] = {
        {"RTS", 0x4E75, 0, 0xFF9000 - 14, 0x2700, 72},
        {"UNLK A7", 0x4E5F, 0, 0xFF9000 - 14, 0x2700, 68},
        {"RTR, condition-code read", 0x4E77, 0, 0xFF9000 - 14, 0x2700, 76},
        {"RTR, PC read: the flags were loaded", 0x4E77, 1, 0xFF9002 - 14, 0x271F, 76},
        {"RTE, SR read", 0x4E73, 0, 0xFF9000 - 14, 0x2700, 76},
        {"RTE, PC read: SR and stack pointer were restored", 0x4E73, 1, 0xFF9006 - 14, 0x201F, 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({c.op});
        cpu.a[7] = 0xFF9000;
        ioValue = 0x001F; // as a status word: user mode, mask 0, all flags
        int calls = 0;
        onAccess = [&calls, &c](const Access& a) {
            if (a.kind == 'r' && calls++ == c.faultingRead)
                cpuRequestBusError();
        };
        EXPECT_EQ(run(0), c.consumed);
        EXPECT_EQ(cpu.pc, vectorHandler(2));
        EXPECT_EQ(cpu.a[7], c.a7After);
        EXPECT_EQ(cpu.sr, c.srAfter);
    }
}

TEST_F(ControlFlow, NestedCallsWithStackFrames) {
    using namespace korvo::programs;
    resetAt(0x2000);
    loadBytes(0x2000, call_frames, call_frames_size);
    cpu.a[5] = 0x55555555;
    cpu.a[6] = 0x66666666;
    int32_t elapsed = 0;
    for (int i = 0; i < 9; ++i)
        elapsed += run(0);
    EXPECT_EQ(cpu.pc, vectorHandler(32)); // the closing TRAP #0
    // LINK 16, JSR d16(PC) 20, LINK 16, JSR 20, RTS 16, UNLK 12, RTS 16, UNLK 12, TRAP 36
    EXPECT_EQ(elapsed, 164);
    EXPECT_EQ(cpu.a[5], 0x55555555u);
    EXPECT_EQ(cpu.a[6], 0x66666666u);
    EXPECT_EQ(cpu.a[7], kSsp - 6);
    // The outer frame: old A6 at 0xFFFC (now under the trap frame), 20 bytes
    // of locals, the return address, then the inner frame's old A5.
    EXPECT_EQ(peek32(kSsp - 4 - 20 - 4), 0x2008u);
    EXPECT_EQ(peek32(kSsp - 4 - 20 - 8), 0x55555555u);
}

} // namespace
} // namespace korvo::test
