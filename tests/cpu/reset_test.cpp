// A reset starts the processor afresh: whatever the program before it left
// in the core between one instruction and the next (a bus error waiting for
// the next fetch, a pairing credit, the count a short branch pairs with, the
// prefetched words, a stop, a pending interrupt, a halt), the first
// instructions after cpuReset run exactly as on a machine that never ran
// anything before.
#include <gtest/gtest.h>
#include <functional>
#include <ostream>
#include <vector>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class CpuReset : public CpuFixture {
protected:
    static constexpr uint32_t kStart = 0x1000;  // the program after the reset
    static constexpr uint32_t kBefore = 0x2000; // the program before it
    static constexpr uint32_t kFrameBytes = 14;

    // What the first instructions after the reset did.
    struct Outcome {
        std::vector<int32_t> cycles; // one slice of 0 each
        std::vector<uint32_t> pcs;
        uint32_t d0, d1, a7;
        std::vector<uint16_t> stack; // the words below the reset SSP
        bool operator==(const Outcome&) const = default;
        friend void PrintTo(const Outcome& o, std::ostream* os) {
            *os << "cycles";
            for (int32_t c : o.cycles)
                *os << ' ' << c;
            *os << std::hex << ", PCs";
            for (uint32_t pc : o.pcs)
                *os << " $" << pc;
            *os << ", D0 $" << o.d0 << ", D1 $" << o.d1 << ", A7 $" << o.a7 << ", stack";
            for (uint16_t w : o.stack)
                *os << ' ' << w;
            *os << std::dec;
        }
    };

    Outcome runAfterReset() {
        Outcome o{};
        for (int i = 0; i < 3; ++i) {
            o.cycles.push_back(run(0));
            o.pcs.push_back(cpu.pc);
        }
        o.d0 = cpu.d[0];
        o.d1 = cpu.d[1];
        o.a7 = cpu.a[7];
        for (uint32_t a = 0x10000 - kFrameBytes; a < 0x10000; a += 2)
            o.stack.push_back(peek16(a));
        return o;
    }
};

TEST_F(CpuReset, LeavesNothingOfTheProgramBeforeIt) {
    struct Case {
        const char* name;
        std::vector<uint16_t> program; // at kStart, where the reset PC points
        std::function<void(CpuReset&)> before;
        uint32_t resetPC = kStart;
    };
    const Case cases[] = {
        {"a slice that ended with the PC in no fetch record",
         {0x7001, 0x4E71, 0x4E71}, // MOVEQ #1,D0; NOP; NOP
         [](CpuReset& t) {
             t.program(kBefore, {0x4EF9, 0x0050, 0x0000}); // JMP $500000
             EXPECT_EQ(t.run(100), 12);
             EXPECT_EQ(cpu.pc, 0x500000u);
         }},
        {"a reset refused for want of a fetch record at 0",
         {0x7001, 0x4E71, 0x4E71},
         [](CpuReset& t) {
             t.fetch[0].low = 0x100;
             t.install();
             EXPECT_EQ(cpuReset(), 1);
             t.fetch[0].low = 0;
             t.install();
         }},
        {"a bus error that a callback asked for through peekWord",
         {0x7001, 0x4E71, 0x4E71},
         [](CpuReset&) {
             onAccess = [](const Access&) { cpuRequestBusError(); };
             peekWord(kIoLow);
             onAccess = nullptr;
         }},
        {"a pairing credit, met by a MOVE from -(An)",
         {0x1220, 0x4E71, 0x4E71}, // MOVE.B -(A0),D1
         [](CpuReset& t) {
             t.program(kBefore, {0xC141}); // EXG D0,D1 leaves a credit of 4
             t.run(0);
         }},
        {"the count a short branch pairs with",
         {0x6602, 0x4E71, 0x4E71, 0x4E71}, // BNE.S over a NOP (Z is clear after a reset)
         [](CpuReset& t) {
             t.program(kBefore, {0x0C81, 0x0000, 0x0001}); // CMPI.L #1,D1: count 14
             t.run(0);
         }},
        {"prefetched words at the reset PC that memory no longer holds",
         {0x7001, 0x4E71, 0x4E71},
         [](CpuReset& t) {
             // MOVE.W D1,(A0) writes over the next instruction, which the 68000
             // had prefetched; the host then loads a new program there.
             t.program(kStart - 2, {0x3081, 0x7063}); // ...; MOVEQ #99,D0
             cpu.pc = kStart - 2;
             cpu.a[0] = kStart;
             cpu.d[1] = 0x4E71;
             t.run(0);
         }},
        {"a STOP", {0x7001, 0x4E71, 0x4E71},
         [](CpuReset& t) {
             t.program(kBefore, {0x4E72, 0x2700});
             t.run(100);
             EXPECT_TRUE(cpuIsStopped());
         }},
        {"a pending interrupt", {0x7001, 0x4E71, 0x4E71},
         [](CpuReset&) { EXPECT_EQ(cpuRequestInterrupt(7, -1), 0); }},
        {"a trace of the next instruction", {0x7001, 0x4E71, 0x4E71},
         [](CpuReset& t) {
             t.program(kBefore, {0x46FC, 0xA700}); // MOVE #$A700,SR
             t.run(0);
         }},
        {"a halt", {0x7001, 0x4E71, 0x4E71},
         [](CpuReset& t) {
             t.program(kBefore, {0x1080}); // MOVE.B D0,(A0) to nothing, no stack
             cpu.a[0] = 0x600000;
             cpu.a[7] = 0x500000;
             t.run(100);
             EXPECT_TRUE(cpuIsHalted());
         }},
        // A bus error at the first fetch stacks the opcode and the address of
        // the last access: the reset's, not the old program's.
        {"a reset PC in no fetch record, after an access and an opcode of another program",
         {},
         [](CpuReset& t) {
             t.program(kBefore, {0x1210}); // MOVE.B (A0),D1
             cpu.a[0] = 0x3456;
             t.run(0);
         },
         0x500000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(c.program, 0x2700, kStart);
        poke32(4, c.resetPC);
        ASSERT_EQ(cpuReset(), 0);
        const Outcome fresh = runAfterReset();

        startFresh({}, 0x2700, kBefore);
        cpu.a[7] = 0x8000; // the program before stacks nothing where the outcome looks
        c.before(*this);
        program(kStart, c.program);
        poke32(4, c.resetPC);
        ASSERT_EQ(cpuReset(), 0);
        EXPECT_FALSE(cpuIsHalted());
        EXPECT_EQ(runAfterReset(), fresh);
    }
}

} // namespace
} // namespace korvo::test
