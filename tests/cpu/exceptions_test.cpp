// Exception frames, vectors and cycles, the halts of a double fault and of an
// unreachable handler, and what wakes a halted processor (nothing but reset).
#include <gtest/gtest.h>
#include <functional>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class Exceptions : public CpuFixture {};

TEST_F(Exceptions, ShortFramesOfOpcodeTraps) {
    struct Case {
        const char* name;
        uint16_t op;
        bool user;
        int vector;
    } cases[] = {
        {"ILLEGAL in user mode", 0x4AFC, true, 4},
        {"undefined opcode", 0x4E74, false, 4},
        {"line A", 0xA123, false, 10},
        {"line F in user mode", 0xFABC, true, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({c.op}, c.user ? 0x0015 : 0x2715);
        if (c.user) {
            cpu.a[7] = 0x8000;
            cpu.ASP = 0x10000;
        }
        cpu.prefetchPtr = ram.data() + 0x1002; // a stale capture elsewhere
        EXPECT_EQ(run(0), 36);
        EXPECT_EQ(cpu.lastInstructionCycles, 34);
        EXPECT_EQ(cpu.a[7], 0x10000u - 6);
        if (c.user) {
            EXPECT_EQ(cpu.ASP, 0x8000u);
        }
        EXPECT_EQ(peek16(0x10000 - 6), c.user ? 0x0015 : 0x2715);
        EXPECT_EQ(peek32(0x10000 - 4), 0x1000u);   // the opcode's own address
        EXPECT_EQ(cpu.sr & 0xA000, 0x2000u);       // S set, T clear
        EXPECT_EQ(cpu.pc, vectorHandler(c.vector));
        EXPECT_EQ(cpu.prefetchPtr, nullptr);
    }
}

TEST_F(Exceptions, HandlerInNoFetchRegionRaisesABusErrorAtTheNextFetch) {
    startFresh({0x4AFC});
    poke32(4 * 4, 0x500000);
    poke16(vectorHandler(2), 0x1200);
    // The failed lookup cuts the slice after the illegal instruction; the
    // bus error comes at the next fetch, in the next slice.
    EXPECT_EQ(run(100), 36);
    EXPECT_EQ(cpu.pc, 0x500000u);
    run(100);
    // Illegal frame, then the bus error's long frame below it, stacking the
    // unreachable handler's address.
    EXPECT_EQ(cpu.a[7], 0x10000u - 6 - 14);
    EXPECT_EQ(peek32(0x10000 - 6 - 4), 0x500000u);
    EXPECT_EQ(cpu.pc, vectorHandler(2) + 2); // the slice was cut after one handler instruction
}

TEST_F(Exceptions, HaltsThatOnlyAResetEnds) {
    struct Case {
        const char* name;
        uint32_t ssp;
        uint32_t busErrorVector;
    } cases[] = {
        {"bus error with the supervisor stack unmapped (double fault)", 0x500000, 0x800 + 8},
        {"bus error whose handler cannot be fetched", 0x10000, 0x500000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({0x1080, 0x1200, 0x1200}); // MOVE.B D0,(A0) to an unmapped address
        cpu.a[0] = 0x600000;
        cpu.a[7] = c.ssp;
        poke32(8, c.busErrorVector);
        int result = 0;
        run(1000, &result);
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(cpuIsHalted());
        const int32_t odometer = cpu.Odometer;
        EXPECT_EQ(cpuExecute(1000), -1);
        EXPECT_EQ(cpu.Odometer, odometer);
        // Interrupts do not wake it.
        EXPECT_EQ(cpuRequestInterrupt(7, -1), 0);
        cpuFlushInterrupts();
        EXPECT_EQ(cpuExecute(1000), -1);
        EXPECT_EQ(cpu.Odometer, odometer);
        // A reset does.
        EXPECT_EQ(cpuReset(), 0);
        EXPECT_EQ(cpuExecute(0), kSliceDone);
    }
}

// Each way to halt leaves its reason where it is decided: the cause, the
// faults and the access involved, and the PC where the program was (never
// the halted mark). A reset clears it.
TEST_F(Exceptions, EachHaltKeepsItsReason) {
    constexpr uint16_t kMoveToA0 = 0x1080; // MOVE.B D0,(A0), with A0 unmapped
    struct Case {
        const char* name;
        std::function<void(Exceptions&)> arrange;
        HaltReason reason;
        bool byReset; // the reset itself halts; else a slice does
    };
    const Case cases[] = {
        {"a bus error while stacking the frame of another",
         [](Exceptions& t) {
             t.program(0x1000, {kMoveToA0});
             cpu.a[7] = 0x500000;
         },
         // The PC's low word goes first.
         {HaltCause::FaultInFault, 2, 2, true, 0x500000 - 2, 0x1002}, false},
        {"a bus error while reading the vector of another",
         [](Exceptions& t) {
             // The vectors are read through a callback that answers the bus
             // error's with a bus error.
             t.program(0x1000, {kMoveToA0});
             DataRegion vectors = t.readWord[1];
             vectors.low = 0;
             vectors.high = 0xFF;
             t.readWord.insert(t.readWord.begin(), vectors);
             t.install();
             onAccess = [](const Access& a) {
                 if (a.address == 8)
                     cpuRequestBusError();
             };
         },
         {HaltCause::FaultInFault, 2, 2, false, 8, 0x1002}, false},
        {"an address error while stacking the frame of another",
         [](Exceptions& t) {
             t.program(0x1000, {0x4E75}); // RTS from an odd stack
             cpu.a[7] = 0x5001;
         },
         {HaltCause::FaultInFault, 3, 3, true, 0x5001 - 4, 0x1002}, false},
        {"a bus error whose handler cannot be fetched",
         [](Exceptions& t) {
             t.program(0x1000, {kMoveToA0});
             t.poke32(8, 0x500000);
         },
         {HaltCause::UnfetchableHandler, 2, 0, false, 0x500000, 0x1002}, false},
        {"a STOP at an odd address",
         [](Exceptions& t) {
             // The word fetched at odd address a takes its low byte from a - 1
             // and its high byte from a + 2 (the word-swapped layout).
             t.pokeByteRaw(0x1000, 0x72);
             t.pokeByteRaw(0x1003, 0x4E);
             t.pokeByteRaw(0x1002, 0x00);
             t.pokeByteRaw(0x1005, 0x27);
             cpu.pc = 0x1001;
         },
         {HaltCause::StopAtOddAddress, 0, 0, false, 0, 0x1001}, false},
        {"an odd reset PC", [](Exceptions& t) { t.poke32(4, 0x1235); },
         {HaltCause::OddResetPC, 0, 0, false, 0x1235, 0x1235}, true},
        {"no reset vectors at 0",
         [](Exceptions& t) {
             t.fetch[0].low = 0x100;
             t.install();
         },
         {HaltCause::NoResetVectors, 0, 0, false, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        resetAt(0x1000);
        cpu.a[0] = 0x600000;
        EXPECT_EQ(cpuHaltReason().cause, HaltCause::None);
        c.arrange(*this);
        if (c.byReset) {
            EXPECT_NE(cpuReset(), 0);
        } else {
            int result = 0;
            run(100, &result);
            EXPECT_EQ(result, -1);
        }
        ASSERT_TRUE(cpuIsHalted());
        const HaltReason r = cpuHaltReason();
        EXPECT_EQ(r.cause, c.reason.cause);
        EXPECT_EQ(r.vector, c.reason.vector);
        EXPECT_EQ(r.takenVector, c.reason.takenVector);
        EXPECT_EQ(r.whileStacking, c.reason.whileStacking);
        EXPECT_EQ(r.address, c.reason.address);
        EXPECT_EQ(r.pc, c.reason.pc);
        // Still halted, still the same reason; a working reset clears it.
        EXPECT_EQ(cpuExecute(100), -1);
        EXPECT_EQ(cpuHaltReason().cause, c.reason.cause);
        fetch[0].low = 0;
        install();
        poke32(4, 0x1000);
        EXPECT_EQ(cpuReset(), 0);
        EXPECT_EQ(cpuHaltReason().cause, HaltCause::None);
    }
}

TEST_F(Exceptions, BusErrorWhileStackingATrapWinsAndKeepsItsFrame) {
    // The supervisor stack lies in the recording region, whose first write
    // asks for a bus error: the illegal instruction's entry gives way.
    resetAt(0x1000);
    program(0x1000, {0x4AFC});
    cpu.a[7] = 0xFF8100;
    int calls = 0;
    onAccess = [&calls](const Access&) {
        if (calls++ == 0)
            cpuRequestBusError();
    };
    run(0);
    EXPECT_EQ(cpu.a[7], 0xFF8100u - 14);
    EXPECT_EQ(cpu.pc, vectorHandler(2));
    // The long write of the PC (two calls), then the bus error's frame of five
    // accesses (seven calls), and nothing of the trap's SR after it.
    ASSERT_EQ(accesses.size(), 2u + 7u);
    EXPECT_EQ(accesses[2].address, 0xFF8100u - 4); // the bus error's PC
    EXPECT_EQ(accesses.back().address, 0xFF8100u - 14);
    EXPECT_EQ(accesses.back().value, (0x4AFCu & 0xFFE0) | 5);
}

TEST_F(Exceptions, ResetResults) {
    resetAt(0x1000);
    poke32(4, 0x1001);
    EXPECT_EQ(cpuReset(), -1);
    EXPECT_TRUE(cpuIsHalted());
    EXPECT_EQ(cpuExecute(100), -1);
    poke32(4, 0x1000);
    EXPECT_EQ(cpuReset(), 0);
    EXPECT_EQ(cpu.a[7], 0x10000u);
    EXPECT_EQ(cpu.sr, 0x2700u);
    // No fetch region at 0.
    fetch[0].low = 0x100;
    install();
    EXPECT_EQ(cpuReset(), 1);
    EXPECT_TRUE(cpuIsHalted());
}

TEST_F(Exceptions, ResetFromInsideASliceIsRefused) {
    startFresh({0x1010}); // MOVE.B (A0),D0 from the recording region
    cpu.a[0] = 0xFF8000;
    int resetResult = 0;
    onAccess = [&resetResult](const Access&) { resetResult = cpuReset(); };
    run(0);
    EXPECT_EQ(resetResult, 1);
    EXPECT_EQ(cpu.pc, 0x1002u);
}

TEST_F(Exceptions, SrBitsSevenToFiveReadZeroAfterASlice) {
    startFresh({0x1200});
    cpu.sr = 0x27E0;
    run(0);
    EXPECT_EQ(cpu.sr & 0xE0, 0u);
}

} // namespace
} // namespace korvo::test
