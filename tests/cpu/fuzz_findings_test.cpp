// Faults that fuzzing the core brought up, each kept as the smallest machine
// that shows it.
#include <gtest/gtest.h>
#include <vector>
#include "cpu/core.h"
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

constexpr uint16_t kOriByteA0 = 0x0010; // ORI.B #imm,(A0): read, then write back
constexpr uint16_t kMoveD0D1 = 0x1200;

class FuzzFindings : public CpuFixture {};

// An interrupt request from a callback parks the rest of the slice and gives
// it back at the slice end: it changes neither the cycles counted nor what
// stays in the context, also when the processor halts in that instruction
// (a second access error while the first's frame is built) or the
// instruction overshoots the budget.
TEST_F(FuzzFindings, InterruptRequestFromACallbackLeavesTheCountAlone) {
    struct Case {
        const char* name;
        bool busErrorOnRead; // the read callback asks for a bus error
        uint32_t ssp;        // where that bus error stacks its frame
        int budget;
        int result;
    } cases[] = {
        {"plain read-modify-write", false, 0x10000, 200, kSliceDone},
        {"budget overshot by the instruction", false, 0x10000, 4, kSliceDone},
        {"after a bus error", true, 0x10000, 200, kSliceDone},
        {"after a double fault that halts", true, 0x500000, 200, -1},
    };
    for (const Case& c : cases) {
        int32_t withoutRequest = 0;
        for (bool request : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (request ? ", with the request" : ", without it"));
            startFresh({kOriByteA0, 0x0001});
            for (uint32_t a = 0x1004; a < 0x1100; a += 2)
                poke16(a, kMoveD0D1);
            cpu.a[0] = kIoLow;
            cpu.a[7] = c.ssp;
            cpu.sr = 0x2700; // the request stays pending: only the count is looked at
            onAccess = [&c, request](const Access& acc) {
                if (acc.kind == 'r' && c.busErrorOnRead)
                    cpuRequestBusError();
                if (acc.kind == 'w' && request) {
                    EXPECT_EQ(cpuRequestInterrupt(5, -1), 0);
                }
            };
            int result = 0;
            const int32_t elapsed = run(c.budget, &result);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(cpu.deferredCycles, 0);
            EXPECT_EQ(cpu.savedCycles, -1);
            // The same count with and without the request.
            if (!request)
                withoutRequest = elapsed;
            else
                EXPECT_EQ(elapsed, withoutRequest);
        }
    }
}

// The debugger's memory access between slices reaches the handlers, which
// may charge wait states and request interrupts as they do for the 68000;
// between slices that changes neither the cycle time nor the budget of the
// next slice.
TEST_F(FuzzFindings, HandlerChargesBetweenSlicesLeaveTheCycleTimeAlone) {
    struct Case {
        const char* name;
        bool poke;
        bool request; // the handler also requests an interrupt
    } cases[] = {
        {"peekWord", false, false},
        {"pokeByte", true, false},
        {"peekWord with an interrupt request", false, true},
        {"pokeByte with an interrupt request", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        resetAt(0x1000);
        for (uint32_t a = 0x1000; a < 0x1100; a += 2)
            poke16(a, kMoveD0D1);
        cpu.Odometer = 1000;
        ioWaitStates = 12;
        onAccess = [&c](const Access&) {
            if (c.request) {
                EXPECT_EQ(cpuRequestInterrupt(3, -1), 0);
            }
        };
        if (c.poke)
            EXPECT_EQ(pokeByte(kIoLow, 0x55), 0);
        else
            peekWord(kIoLow);
        ASSERT_EQ(accesses.size(), 1u);
        EXPECT_EQ(accesses[0].time, 1000);
        EXPECT_EQ(cpuReadOdometer(), 1000);
        EXPECT_EQ(cpu.savedCycles, -1);
        EXPECT_EQ(cpu.deferredCycles, 0);
        EXPECT_EQ(cpuTripOdometer(), 1000);
        EXPECT_EQ(cpu.sliceLength, 0);
        EXPECT_EQ(run(40), 40);
    }
}

// The debugger may pass any address; an odd one reads the word that holds
// it, also at the end of a record whose memory ends there.
TEST_F(FuzzFindings, PeekWordOfAnOddAddressReadsTheWordHoldingIt) {
    std::vector<uint8_t> small = {0x78, 0x56, 0x34, 0x12}; // 0x5678 at 0x2000, 0x1234 at 0x2002
    readWord.insert(readWord.begin(), DataRegion{0x2000, 0x2003, nullptr, small.data()});
    install();
    struct Case {
        uint32_t address;
        uint32_t word;
    } cases[] = {{0x2000, 0x5678}, {0x2001, 0x5678}, {0x2002, 0x1234}, {0x2003, 0x1234}, {0xFF002003, 0x1234}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(peekWord(c.address) & 0xFFFF, c.word);
    }
    // A handler sees the even address, as for a 68000 word read.
    peekWord(kIoLow + 5);
    ASSERT_EQ(accesses.size(), 1u);
    EXPECT_EQ(accesses[0].address, kIoLow + 4);
}

// The run states share one mark: stopped with an odd PC is halted. A STOP
// reached at an odd address (no fetch checks the alignment of the PC)
// leaves that state, and the slice reports the halt at once, as every later
// one does.
TEST_F(FuzzFindings, StopAtAnOddAddressReportsTheHalt) {
    resetAt(0x1000);
    // The word fetched at odd address a takes its low byte from a - 1 and
    // its high byte from a + 2 (the word-swapped layout).
    pokeByteRaw(0x1000, 0x72);
    pokeByteRaw(0x1003, 0x4E); // STOP at 0x1001
    pokeByteRaw(0x1002, 0x00);
    pokeByteRaw(0x1005, 0x27); // #$2700
    cpu.pc = 0x1001;
    int result = 0;
    run(100, &result);
    EXPECT_EQ(cpu.ir, 0x4E72u);
    EXPECT_TRUE(cpuIsHalted());
    EXPECT_EQ(result, -1);
    EXPECT_EQ(cpuExecute(100), -1);
}

} // namespace
} // namespace korvo::test
