// Where a bus or address error hands over to its handler: the handler's first
// instruction runs in full, a handler that cannot be fetched halts at once,
// and the handler's fetch record is kept when the cached bounds hold it.
#include <gtest/gtest.h>
#include <functional>
#include <vector>
#include "cpu/core.h"
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

constexpr uint32_t kSsp = 0x10000;
constexpr uint32_t kUsp = 0x8000;
constexpr uint32_t kHandler = 0x3000;
constexpr uint32_t kFrameTop = kSsp - 14;
// JMP $500000.L: no fetch record there, so the next fetch takes a bus error.
const std::vector<uint16_t> kJumpNowhere = {0x4EF9, 0x0050, 0x0000};

class FaultEntry : public CpuFixture {
protected:
    // A fresh machine at pc, in user mode (A7 kUsp, ASP kSsp) or in
    // supervisor mode.
    void startAt(uint32_t pc, bool user) {
        SetUp();
        resetAt(pc, user ? 0x0000 : 0x2700);
        if (user) {
            cpu.a[7] = kUsp;
            cpu.ASP = kSsp;
        }
    }
};

// A bus error taken at the fetch leaves none of its own fault marks to the
// handler's first instruction, which runs as it would anywhere else.
TEST_F(FaultEntry, HandlerFirstInstructionAfterAFetchBusErrorRunsInFull) {
    struct Case {
        const char* name;
        bool user;
        std::vector<uint16_t> handler;
        std::function<void(CpuFixture&)> check;
    } cases[] = {
        {"LINK A6,#-8 pushes, links and fetches its displacement", false, {0x4E56, 0xFFF8},
         [](CpuFixture& f) {
             EXPECT_EQ(cpu.a[6], kFrameTop - 4);
             EXPECT_EQ(cpu.a[7], kFrameTop - 12);
             EXPECT_EQ(f.peek32(kFrameTop - 4), 0x2000u);
             EXPECT_EQ(cpu.pc, kHandler + 4);
         }},
        {"UNLK A6 loads A6 and A7", false, {0x4E5E},
         [](CpuFixture&) {
             EXPECT_EQ(cpu.a[6], 0x12345678u);
             EXPECT_EQ(cpu.a[7], 0x2004u);
         }},
        {"JSR lowers A7 by its push", false, {0x4EB8, 0x4000},
         [](CpuFixture& f) {
             EXPECT_EQ(cpu.a[7], kFrameTop - 4);
             EXPECT_EQ(f.peek32(kFrameTop - 4), kHandler + 4);
             EXPECT_EQ(cpu.pc, 0x4000u);
         }},
        {"MOVE.B (A0),16(A1) writes its byte", false, {0x1350, 0x0010},
         [](CpuFixture& f) { EXPECT_EQ(f.peek8(0x2110), 0x12); }},
        {"MOVE.B D0,-(A7) after a fault in user mode steps the supervisor stack", true, {0x1F00},
         [](CpuFixture& f) {
             EXPECT_EQ(cpu.a[7], kFrameTop - 2);
             EXPECT_EQ(f.peek8(kFrameTop - 2), 0x5A);
             EXPECT_EQ(cpu.ASP, kUsp);
         }},
        {"MOVEA.L (A0),A7 loads the stack pointer", false, {0x2E50},
         [](CpuFixture&) { EXPECT_EQ(cpu.a[7], 0x12345678u); }},
        {"ORI.B #1,-(A7) after a fault in user mode steps the supervisor stack", true, {0x0027, 0x0001},
         [](CpuFixture& f) {
             EXPECT_EQ(cpu.a[7], kFrameTop - 2);
             EXPECT_EQ(f.peek8(kFrameTop - 2), 0x01);
             EXPECT_EQ(cpu.ASP, kUsp);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(0x1000, c.user);
        program(0x1000, kJumpNowhere);
        program(kHandler, c.handler);
        poke32(8, kHandler);
        poke32(0x2000, 0x12345678);
        cpu.d[0] = 0x5A;
        cpu.a[0] = 0x2000;
        cpu.a[1] = 0x2100;
        cpu.a[6] = 0x2000;
        run(100); // the JMP; its failed lookup cuts the slice
        ASSERT_TRUE(cpu.busErrorRequest);
        run(0);   // the bus error, then the handler's first instruction
        EXPECT_EQ(peek32(kSsp - 4), 0x500000u);
        c.check(*this);
    }
}

// The fetch-time bus error finds its own handler unfetchable: the processor
// halts with one frame stacked and the bus error's 56 cycles, nothing more.
TEST_F(FaultEntry, UnfetchableHandlerOfAFetchBusErrorHaltsWithNothingMoreRun) {
    struct Case {
        const char* name;
        bool jump; // reach the unmapped PC by a jump, else start the slice there
    } cases[] = {
        {"after a jump", true},
        {"at the slice start", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(kJumpNowhere);
        poke32(8, 0x600000);
        if (c.jump)
            run(100);
        else
            cpu.pc = 0x500000;
        int result = 0;
        EXPECT_EQ(run(100, &result), 56);
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(cpuIsHalted());
        EXPECT_EQ(cpu.pc, 0x600001u);
        EXPECT_EQ(cpu.a[7], kFrameTop);
    }
}

// A data access error inside a run of instructions: the handler's first
// instruction runs on in the same slice and in full, its A7 step on the
// supervisor stack, whichever mode the fault left.
TEST_F(FaultEntry, HandlerFirstInstructionAfterADataAccessErrorRunsInFull) {
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t address;
        int vector;
        bool user;
    } cases[] = {
        {"bus error of an unmapped write", 0x1080, 0x600000, 2, false},   // MOVE.B D0,(A0)
        {"bus error of an unmapped write in user mode", 0x1080, 0x600000, 2, true},
        {"address error of an odd word read", 0x3210, 0x2001, 3, false},  // MOVE.W (A0),D1
        {"address error of an odd word read in user mode", 0x3210, 0x2001, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(0x1000, c.user);
        program(0x1000, {0x4E71, c.opcode}); // a NOP first, so the fault lies inside the run
        poke32(4 * c.vector, kHandler);
        program(kHandler, {0x1F00, 0x4E72, 0x2700}); // MOVE.B D0,-(A7); STOP #$2700
        cpu.d[0] = 0x5A;
        cpu.a[0] = c.address;
        run(1000);
        EXPECT_TRUE(cpuIsStopped());
        EXPECT_EQ(cpu.a[7], kFrameTop - 2);
        EXPECT_EQ(peek8(kFrameTop - 2), 0x5A);
        if (c.user) {
            EXPECT_EQ(cpu.ASP, kUsp);
        }
    }
}

// Code runs in the second fetch record; the handler lies where the first
// record overlaps it. The cached bounds hold the handler's address, so it is
// fetched through the record in use, not looked up again.
TEST_F(FaultEntry, FaultKeepsTheFetchRecordWhoseCachedBoundsHoldTheHandler) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        int vector;
        int32_t cycles; // of the faulting instruction with its exception
    } cases[] = {
        {"bus error of an unmapped write", {0x1080}, 2, 64},         // MOVE.B D0,(A0)
        {"address error of an odd long", {0x4E58}, 3, 68},           // UNLK A0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        constexpr uint32_t kShadow = 0x10000; // where the first record maps the handler
        fetch.insert(fetch.begin(), {kHandler, kHandler + 0xFFF, reinterpret_cast<intptr_t>(ram.data()) + kShadow});
        install();
        resetAt(0x1000);
        program(0x1000, c.words);
        poke32(4 * c.vector, kHandler);
        program(kHandler, {0x123C, 0x0001});            // MOVE.B #1,D1 in the record in use
        program(kShadow + kHandler, {0x123C, 0x0002});  // MOVE.B #2,D1 in the first record
        cpu.a[0] = c.vector == 2 ? 0x600000 : 0x2001;
        cpu.d[1] = 0;
        run(c.cycles + 4); // the instruction and the handler's first
        EXPECT_EQ(cpu.pc, kHandler + 4);
        EXPECT_EQ(cpu.d[1], 1u);
    }
}

// A JSR whose push faults leaves A7 at the frame the exception built and
// pushes nothing more; the user stack pointer stays as the fault found it.
TEST_F(FaultEntry, JsrWhosePushFaultsLeavesTheExceptionsStack) {
    struct Case {
        const char* name;
        uint32_t usp;
        int vector;
    } cases[] = {
        {"user stack in no record", 0x500000, 2},
        {"odd user stack", 0x3001, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({0x4EB8, 0x4000}, 0x0000); // JSR $4000.W
        cpu.a[7] = c.usp;
        cpu.ASP = kSsp;
        run(0);
        EXPECT_EQ(cpu.pc, vectorHandler(c.vector));
        EXPECT_EQ(cpu.a[7], kFrameTop);
        EXPECT_EQ(cpu.ASP, c.usp);
        EXPECT_EQ(peek32(kSsp - 4), 0x4000u); // the target, reached before the push
    }
}

} // namespace
} // namespace korvo::test
