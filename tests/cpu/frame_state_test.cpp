// State the frame keeps between and across slices: the SR slot, the cycle
// time between slices, and records that match nothing.
#include <gtest/gtest.h>
#include <functional>
#include <vector>
#include "cpu/core.h"
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class FrameState : public CpuFixture {};

// The upper half of the 32-bit SR slot belongs to the host; bits 7-5 of SR
// do not exist on a 68000 and read zero whatever the host stored there.
TEST_F(FrameState, SrSlotKeepsItsUpperHalfAndHasNoBitsSevenToFive) {
    struct Case {
        const char* name;
        std::function<void(CpuFixture&)> act;
        uint32_t srAfter;
    } cases[] = {
        {"a slice", [](CpuFixture& f) { f.run(0); }, 0xABCD2305},
        {"an interrupt taken at the slice start",
         [](CpuFixture& f) {
             cpuRequestInterrupt(5, -1);
             f.run(0);
         },
         0xABCD2505},
        {"an interrupt taken by a flush",
         [](CpuFixture&) {
             cpuRequestInterrupt(5, -1);
             cpuFlushInterrupts();
         },
         0xABCD2505},
        {"a flush with nothing due", [](CpuFixture&) { cpuFlushInterrupts(); }, 0xABCD2305},
        {"a context set by the host",
         [](CpuFixture&) {
             std::vector<uint8_t> block(cpuGetContextSize());
             cpuGetContext(block.data());
             cpuSetContext(block.data());
         },
         0xABCD2305},
        {"a reset", [](CpuFixture&) { cpuReset(); }, 0xABCD2700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({0x4E71});
        cpu.sr = 0xABCD23E5; // mask 3, Z and C, and bits 7-5 set
        c.act(*this);
        EXPECT_EQ(cpu.sr, c.srAfter);
    }
}

// Between slices the cycle time is the odometer, also after a callback
// reached through peekWord or pokeByte charged wait states.
TEST_F(FrameState, HostAccessBetweenSlicesLeavesTheCycleTimeAtTheOdometer) {
    struct Case {
        const char* name;
        std::function<void()> access;
    } cases[] = {
        {"peekWord", [] { peekWord(0xFF8000); }},
        {"pokeByte", [] { pokeByte(0xFF8001, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({0x4E71});
        cpu.Odometer = 1000;
        ioWaitStates = 8;
        c.access();
        ASSERT_EQ(accesses.size(), 1u);
        EXPECT_EQ(cpuReadOdometer(), 1000);
        cpu.sr = 0x2700;
        EXPECT_EQ(cpuRequestInterrupt(3, -1), 0); // masked; parks nothing
        EXPECT_EQ(cpu.deferredCycles, 0);
        EXPECT_EQ(run(0), 4);
    }
}

// A record whose low address lies above its high address matches nothing,
// in the fetch list and in every data list.
TEST_F(FrameState, RecordWithLowAboveHighMatchesNothing) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint16_t wordAfter; // at 0x2000
        uint8_t d0After;
    } cases[] = {
        {"byte read", {0x1010}, 0x1234, 0x12},          // MOVE.B (A0),D0
        {"byte write", {0x1080}, 0x5634, 0x56},         // MOVE.B D0,(A0)
        {"word read and write", {0x0050, 0x0101}, 0x1335, 0x56}, // ORI.W #$0101,(A0)
        {"long read", {0x4E58}, 0x1234, 0x56},          // UNLK A0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const DataRegion inverted{0x2000, 0x1000, nullptr, nullptr};
        for (auto* list : {&readByte, &readWord, &writeByte, &writeWord}) {
            DataRegion r = inverted;
            r.handler = (*list)[1].handler; // the recording callbacks
            list->insert(list->begin(), r);
        }
        userReadWord = readWord;
        fetch.insert(fetch.begin(), {0x2000, 0x1000, reinterpret_cast<intptr_t>(ram.data()) + 0x20000});
        install();
        resetAt(0x1000);
        program(0x1000, c.words);
        poke16(0x2000, 0x1234);
        cpu.d[0] = 0x56;
        cpu.a[0] = 0x2000;
        run(0);
        EXPECT_TRUE(accesses.empty());
        EXPECT_EQ(cpu.pc, 0x1000u + 2 * c.words.size());
        EXPECT_EQ(peek16(0x2000), c.wordAfter);
        EXPECT_EQ(cpu.d[0] & 0xFF, c.d0After);
    }
}

} // namespace
} // namespace korvo::test
