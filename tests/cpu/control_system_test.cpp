// TRAP, TRAPV, MOVE USP, NOP, STOP, RTE and RESET: their exceptions and
// privilege checks, the stopped state and what ends it, the slice that RTE
// ends, trace around them, and the reset hook.
#include <gtest/gtest.h>
#include <vector>
#include "cpu/core.h"
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

constexpr uint16_t kNop = 0x4E71;
constexpr uint16_t kStop = 0x4E72;
constexpr uint16_t kRte = 0x4E73;
constexpr uint16_t kReset = 0x4E70;
constexpr uint32_t kSsp = 0x10000;
constexpr uint32_t kUsp = 0x4000;

class ControlSystem : public CpuFixture {
protected:
    void fillNops(uint32_t from, int n) {
        for (int i = 0; i < n; ++i)
            poke16(from + 2 * i, kNop);
    }
    // An exception frame for RTE at `at`.
    void rteFrame(uint32_t at, uint16_t sr, uint32_t pc) {
        poke16(at, sr);
        poke32(at + 2, pc);
    }
};

// The reset hook of the tests: what it saw and what it does.
enum class HookAction { None, WaitStates, BusError, Interrupt, Release };
HookAction hookAction;
int hookCalls;
int32_t hookTime;
uint32_t hookPC;

void resetHook() {
    ++hookCalls;
    hookTime = cpuReadOdometer();
    hookPC = cpuReadPC();
    switch (hookAction) {
    case HookAction::None: break;
    case HookAction::WaitStates: cpu.savedCycles -= 8; break;
    case HookAction::BusError: cpuRequestBusError(); break;
    case HookAction::Interrupt: cpuRequestInterrupt(5, -1); break;
    case HookAction::Release: cpuReleaseTimeslice(); break;
    }
}

TEST_F(ControlSystem, TrapsTrapvAndPrivilegeViolations) {
    struct Case {
        const char* name;
        uint32_t sr;
        std::vector<uint16_t> words;
        int vector;          // -1: no exception
        uint32_t stackedPC;
        int32_t consumed;
        int nominal;
        bool creditKept;
    } cases[] = {
        {"TRAP #0", 0x2700, {0x4E40}, 32, 0x1002, 36, 34, true},
        {"TRAP #15 from user mode", 0x0015, {0x4E4F}, 47, 0x1002, 36, 34, true},
        {"TRAPV with V set", 0x0002, {0x4E76}, 7, 0x1002, 40, 38, true},
        {"TRAPV with V clear", 0x001D, {0x4E76}, -1, 0, 4, 4, false},
        {"STOP in user mode, its word not read", 0x0000, {kStop, 0x2700}, 8, 0x1000, 36, 34, true},
        {"RTE in user mode", 0x0008, {kRte}, 8, 0x1000, 36, 34, true},
        {"RESET in user mode, the hook not called", 0x0000, {kReset}, 8, 0x1000, 36, 34, true},
        {"MOVE A0,USP in user mode", 0x0000, {0x4E60}, 8, 0x1000, 36, 34, true},
        {"MOVE USP,A0 in user mode", 0x0000, {0x4E68}, 8, 0x1000, 36, 34, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(c.words, c.sr);
        const bool user = !(c.sr & 0x2000);
        if (user)
            cpu.a[7] = kUsp;
        cpu.a[0] = 0x1234;
        cpu.pairingCredit = 4;
        hookCalls = 0;
        hookAction = HookAction::None;
        cpu.resetHandler = &resetHook;
        EXPECT_EQ(run(0), c.consumed);
        EXPECT_EQ(cpu.lastInstructionCycles, c.nominal);
        EXPECT_EQ(cpu.pairingCredit, c.creditKept ? 4 : 0);
        EXPECT_EQ(hookCalls, 0);
        EXPECT_EQ(cpu.a[0], 0x1234u);
        if (c.vector < 0) {
            EXPECT_EQ(cpu.pc, 0x1002u);
            EXPECT_EQ(cpu.sr, c.sr);
            continue;
        }
        EXPECT_EQ(cpu.pc, vectorHandler(c.vector));
        EXPECT_EQ(cpu.a[7], kSsp - 6);
        EXPECT_EQ(cpu.ASP, user ? kUsp : 0u);
        EXPECT_EQ(peek16(kSsp - 6), c.sr);
        EXPECT_EQ(peek32(kSsp - 4), c.stackedPC);
        EXPECT_EQ(cpu.sr, (c.sr | 0x2000) & ~0x8000u);
    }
}

TEST_F(ControlSystem, MoveUspAndNop) {
    struct Case {
        const char* name;
        uint16_t op;
        uint32_t a3After, a7After, aspAfter;
    } cases[] = {
        {"MOVE A3,USP", 0x4E63, 0x3333, kSsp, 0x3333},
        {"MOVE A7,USP copies the supervisor stack pointer", 0x4E67, 0x3333, kSsp, kSsp},
        {"MOVE USP,A3", 0x4E6B, kUsp, kSsp, kUsp},
        {"MOVE USP,A7 replaces the supervisor stack pointer", 0x4E6F, 0x3333, kUsp, kUsp},
        {"NOP", kNop, 0x3333, kSsp, kUsp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({c.op});
        cpu.a[3] = 0x3333;
        cpu.ASP = kUsp;
        cpu.pairingCredit = 4;
        EXPECT_EQ(run(0), 4);
        EXPECT_EQ(cpu.a[3], c.a3After);
        EXPECT_EQ(cpu.a[7], c.a7After);
        EXPECT_EQ(cpu.ASP, c.aspAfter);
        EXPECT_EQ(cpu.pairingCredit, 0);
        EXPECT_EQ(cpu.lastInstructionCycles, 4);
        EXPECT_EQ(cpu.pc, 0x1002u);
    }
}

// STOP loads its word as SR; a request wakes the processor only for level 7
// or a level above the new mask, and the interrupt is then taken at the next
// slice start with the address behind the STOP stacked.
TEST_F(ControlSystem, StopWaitsForALevelAboveItsMask) {
    struct Case {
        const char* name;
        uint16_t stopWord;
        int level;
        bool wakes;
    } cases[] = {
        {"mask 3, level 2", 0x2300, 2, false},
        {"mask 3, level 3", 0x2300, 3, false},
        {"mask 3, level 4", 0x2300, 4, true},
        {"mask 7, level 6", 0x2700, 6, false},
        {"mask 7, level 7", 0x2700, 7, true},
        {"user mode, mask 0, level 1", 0x0000, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({kStop, c.stopWord, kNop});
        cpu.ASP = kUsp;
        int result = 0;
        EXPECT_EQ(run(100, &result), 100);
        EXPECT_EQ(result, kSliceDone);
        EXPECT_TRUE(cpuIsStopped());
        EXPECT_EQ(cpu.pc, 0x1004u);
        EXPECT_EQ(cpu.sr, c.stopWord);
        const bool user = !(c.stopWord & 0x2000);
        EXPECT_EQ(cpu.a[7], user ? kUsp : kSsp);
        EXPECT_EQ(cpu.ASP, user ? kSsp : kUsp);
        EXPECT_EQ(cpuRequestInterrupt(c.level, -1), 0);
        EXPECT_EQ(cpuIsStopped(), !c.wakes);
        if (!c.wakes) {
            EXPECT_EQ(run(512), 512);
            EXPECT_EQ(cpu.pc, 0x1004u);
            continue;
        }
        EXPECT_EQ(run(0), 56 + 4); // the interrupt, then the handler's first NOP
        EXPECT_EQ(cpu.pc, vectorHandler(24 + c.level) + 2);
        EXPECT_EQ(cpu.a[7], kSsp - 6);
        EXPECT_EQ(cpu.ASP, kUsp);
        EXPECT_EQ(peek16(kSsp - 6), c.stopWord);
        EXPECT_EQ(peek32(kSsp - 4), 0x1004u);
        EXPECT_EQ((cpu.sr >> 8) & 7, static_cast<uint32_t>(c.level));
    }
}

TEST_F(ControlSystem, StoppedThroughAMaskedRequestUntilAnAdmittedOne) {
    startFresh({kStop, 0x2300});
    run(100);
    EXPECT_EQ(cpuRequestInterrupt(2, -1), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(run(512), 512);
    EXPECT_TRUE(cpuIsStopped());
    EXPECT_EQ(cpuRequestInterrupt(4, -1), 0);
    EXPECT_EQ(run(0), 56 + 4);
    EXPECT_EQ(peek32(kSsp - 4), 0x1004u);
    EXPECT_EQ(cpu.sr & 0x0700, 0x0400u);
    EXPECT_EQ(cpu.interrupts[0] & 0xFE, 1u << 2); // level 2 still pending
}

TEST_F(ControlSystem, StopEndsItsSliceWhereATraceOrAPendingInterruptIsTaken) {
    struct Case {
        const char* name;
        uint32_t sr;
        int pendingLevel;    // 0: none
        int32_t consumed;    // slice of 100 with the STOP first
        bool stopped;
        uint32_t stackedSR, pcAfter;
    } cases[] = {
        // The rest of the slice passes while stopped.
        {"nothing to take", 0x2700, 0, 100, true, 0, 0x1004},
        // Taken at the slice end, on top of the whole slice.
        {"level 4 already pending", 0x2700, 4, 156, false, 0x2300, vectorHandler(28)},
        // The trace clears the stop and its handler runs on the parked budget.
        {"T set when STOP begins", 0xA700, 0, 100, false, 0x2300, vectorHandler(9) + 2 * 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({kStop, 0x2300}, c.sr);
        fillNops(0x1004, 8);
        fillNops(vectorHandler(9), 40);
        if (c.pendingLevel)
            cpuRequestInterrupt(c.pendingLevel, -1);
        EXPECT_EQ(run(100), c.consumed);
        EXPECT_EQ(cpuIsStopped(), c.stopped);
        EXPECT_EQ(cpu.pc, c.pcAfter);
        if (!c.stopped) {
            EXPECT_EQ(peek16(kSsp - 6), c.stackedSR);
            EXPECT_EQ(peek32(kSsp - 4), 0x1004u);
        }
    }
}

// A slice of 1,000 cycles whose STOP or RTE begins with 400 left: STOP gives
// the rest to the stopped state, RTE gives it back.
TEST_F(ControlSystem, OdometerOfTheSliceThatStopOrRteEnds) {
    struct Case {
        const char* name;
        uint16_t op;
        int32_t consumed;
        uint32_t pcAfter;
    } cases[] = {
        {"STOP", kStop, 1000, 0x1000 + 300 + 4},
        {"RTE", kRte, 620, 0x3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        resetAt(0x1000);
        fillNops(0x1000, 150);
        program(0x1000 + 300, {c.op, 0x2700});
        rteFrame(kSsp, 0x2700, 0x3000);
        fillNops(0x3000, 8);
        int result = 0;
        EXPECT_EQ(run(1000, &result), c.consumed);
        EXPECT_EQ(result, kSliceDone);
        EXPECT_EQ(cpu.pc, c.pcAfter);
        EXPECT_EQ(cpu.lastInstructionCycles, c.op == kStop ? 4 : 20);
    }
}

// STOP where the slice loop itself dispatched it: as the first instruction
// of a bus error handler, and taken from a capture that no longer matches
// memory. It still gives the rest of the slice to the stopped state.
TEST_F(ControlSystem, StopDispatchedByTheLoopStillEndsTheSlice) {
    struct Case {
        const char* name;
        std::vector<uint16_t> code; // at 0x1000
        uint32_t stopAt;
        uint32_t a0;
        bool busErrorBefore; // an I/O read between slices asks for a bus error
    } cases[] = {
        // The slice starts with that bus error, whose handler is the STOP.
        {"first instruction of a bus error handler", {kNop}, vectorHandler(2), 0, true},
        // MOVE.W D0,(A0) writes a NOP over the STOP behind it, which runs
        // from the capture.
        {"taken from the capture", {0x3080}, 0x1002, 0x1002, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(c.code);
        program(c.stopAt, {kStop, 0x2700});
        cpu.d[0] = kNop;
        cpu.a[0] = c.a0;
        if (c.busErrorBefore) {
            onAccess = [](const Access&) { cpuRequestBusError(); };
            peekWord(kIoLow);
            onAccess = nullptr;
        }
        int result = 0;
        EXPECT_EQ(run(1000, &result), 1000);
        EXPECT_EQ(result, kSliceDone);
        EXPECT_TRUE(cpuIsStopped());
        EXPECT_EQ(cpu.pc, c.stopAt + 4);
    }
}

TEST_F(ControlSystem, RteRestoresStatusAndPC) {
    struct Case {
        const char* name;
        uint16_t stackedSR;
        uint32_t srAfter, a7After, aspAfter;
    } cases[] = {
        {"to supervisor mode: A7 grows by 6", 0x2015, 0x2015, 0x8006, kUsp},
        {"to user mode: stack pointers exchanged", 0x0015, 0x0015, kUsp, 0x8006},
        {"only T, S and the mask are kept of the system byte", 0x58FF, 0x001F, kUsp, 0x8006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({kRte});
        rteFrame(0x8000, c.stackedSR, 0x3000);
        fillNops(0x3000, 8);
        cpu.a[7] = 0x8000;
        cpu.ASP = kUsp;
        cpu.pairingCredit = 4;
        int result = 0;
        EXPECT_EQ(run(100, &result), 20);
        EXPECT_EQ(result, kSliceDone);
        EXPECT_EQ(cpu.pc, 0x3000u);
        EXPECT_EQ(cpu.sr, c.srAfter);
        EXPECT_EQ(cpu.a[7], c.a7After);
        EXPECT_EQ(cpu.ASP, c.aspAfter);
        EXPECT_EQ(cpu.pairingCredit, 4);
    }
}

TEST_F(ControlSystem, RteEndsTheSliceWhereItsMaskAndTraceTakeEffect) {
    struct Case {
        const char* name;
        uint32_t sr;          // when the RTE begins
        uint16_t stackedSR;
        int pendingLevel;
        int32_t consumed;     // of a slice of 1,000
        uint32_t pcAfter;
        uint16_t frameSR;     // the frame the slice end stacked at 0x8000
    } cases[] = {
        // The interrupt that the restored mask admits, with RTE's target stacked.
        {"mask 3 restored, level 4 pending", 0x2700, 0x2300, 4, 20 + 56, vectorHandler(28), 0x2300},
        // T set when RTE began: the trace follows it and the parked budget
        // is given back, not counted.
        {"traced RTE", 0xA700, 0x2700, 0, 20 + 36, vectorHandler(9), 0x2700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({kRte}, c.sr);
        rteFrame(0x8006, c.stackedSR, 0x3000);
        cpu.a[7] = 0x8006;
        if (c.pendingLevel)
            cpuRequestInterrupt(c.pendingLevel, -1);
        int result = 0;
        EXPECT_EQ(run(1000, &result), c.consumed);
        EXPECT_EQ(result, kSliceDone);
        EXPECT_EQ(cpu.pc, c.pcAfter);
        EXPECT_EQ(cpu.a[7], 0x8006u);
        EXPECT_EQ(peek16(0x8006), c.frameSR);
        EXPECT_EQ(peek32(0x8008), 0x3000u);
    }
}

TEST_F(ControlSystem, TRestoredByRteTracesTheFirstInstructionOfTheNextSlice) {
    startFresh({kRte});
    rteFrame(0x8000, 0xA700, 0x3000);
    fillNops(0x3000, 8);
    fillNops(vectorHandler(9), 40);
    cpu.a[7] = 0x8000;
    EXPECT_EQ(run(100), 20);
    EXPECT_EQ(cpu.pc, 0x3000u);
    EXPECT_EQ(cpu.sr, 0xA700u);
    EXPECT_EQ(run(100), 100);
    EXPECT_EQ(cpu.a[7], 0x8000u);
    EXPECT_EQ(peek16(0x8000), 0xA700);
    EXPECT_EQ(peek32(0x8002), 0x3002u); // one NOP ran, then the trace
    EXPECT_EQ(cpu.sr & 0x8000, 0u);
}

TEST_F(ControlSystem, ResetCallsItsHookLikeARegionCallback) {
    // NOP, RESET, NOPs; a slice of 200. The hook sees the RESET's start and
    // the address behind it.
    struct Case {
        const char* name;
        HookAction action;
        int32_t consumed;
        uint32_t pcAfter;
        bool frame;          // an exception stacked the address behind the RESET
    } cases[] = {
        {"nothing", HookAction::None, 200, 0x1004 + 2 * 16, false},
        {"8 wait states", HookAction::WaitStates, 200, 0x1004 + 2 * 14, false},
        {"a bus error, taken before the RESET's cycles", HookAction::BusError, 200, vectorHandler(2) + 2 * 2, true},
        {"an interrupt, taken behind the RESET; the slice goes on", HookAction::Interrupt, 200,
         vectorHandler(29) + 2 * 2, true},
        {"a release: the slice ends behind the RESET", HookAction::Release, 136, 0x1004, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({kNop, kReset}, 0x2300);
        fillNops(0x1004, 40);
        fillNops(vectorHandler(2), 8);
        fillNops(vectorHandler(29), 8);
        cpu.resetHandler = &resetHook;
        hookAction = c.action;
        hookCalls = 0;
        const int32_t start = cpu.Odometer;
        int result = 0;
        EXPECT_EQ(run(200, &result), c.consumed);
        EXPECT_EQ(result, kSliceDone);
        EXPECT_EQ(hookCalls, 1);
        EXPECT_EQ(hookTime, start + 4);
        EXPECT_EQ(hookPC, 0x1004u);
        EXPECT_EQ(cpu.pc, c.pcAfter);
        if (c.frame) {
            EXPECT_EQ(peek32(kSsp - 4), 0x1004u);
        }
    }
}

TEST_F(ControlSystem, ResetWithAHookCosts132AndKeepsTheFlags) {
    startFresh({kReset}, 0x271F);
    cpu.resetHandler = &resetHook;
    hookAction = HookAction::None;
    cpu.pairingCredit = 4;
    EXPECT_EQ(run(0), 132);
    EXPECT_EQ(cpu.lastInstructionCycles, 132);
    EXPECT_EQ(cpu.pairingCredit, 0);
    EXPECT_EQ(cpu.sr, 0x271Fu);
    EXPECT_EQ(cpu.pc, 0x1002u);
}

TEST_F(ControlSystem, ResetWithoutAHookStopsOnItEveryTime) {
    startFresh({kNop, kReset});
    int result = 0;
    EXPECT_EQ(run(100, &result), 4);
    EXPECT_EQ(result, 0x1002);
    EXPECT_EQ(cpu.pc, 0x1002u);
    EXPECT_EQ(run(100, &result), 0);
    EXPECT_EQ(result, 0x1002);
    // Traced: the parked budget is given back, not counted.
    cpu.sr |= 0x8000;
    EXPECT_EQ(run(100, &result), 0);
    EXPECT_EQ(result, 0x1002);
    EXPECT_EQ(cpu.pc, 0x1002u);
    EXPECT_EQ(cpu.deferredCycles, 0);
}

} // namespace
} // namespace korvo::test
