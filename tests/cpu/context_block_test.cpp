// The context block carries everything the processor needs to go on exactly
// where it was taken: after another machine has used the core in between,
// a restored block runs its next instruction as the machine it was taken
// from would have (the words already prefetched, the pairing with the
// instruction before).
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <ostream>
#include <vector>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class ContextBlock : public CpuFixture {
protected:
    std::vector<uint8_t> save() {
        std::vector<uint8_t> block(static_cast<size_t>(cpuGetContextSize()));
        EXPECT_EQ(cpuGetContext(block.data()), 0);
        return block;
    }
    // Another machine on the same core: its own program at 0x3000, which
    // writes into its next instruction as well and ends on a NOP.
    void runAnotherMachine() {
        resetAt(0x3000);
        program(0x3000, {0x3081, 0x4E71, 0x4E71}); // MOVE.W D1,(A0); NOP; NOP
        cpu.a[0] = 0x3002;
        cpu.d[1] = 0x4E71;
        ASSERT_EQ(cpuExecute(8), kSliceDone);
    }
};

TEST_F(ContextBlock, RestoredBlockRunsTheWordsThe68000HadPrefetched) {
    resetAt(0x1000);
    // MOVE.W D1,(A0) writes MOVEQ #2,D0 over the next instruction, MOVEQ
    // #1,D0, which the 68000 has already fetched: MOVEQ #1 runs.
    program(0x1000, {0x3081, 0x7001, 0x4E71});
    cpu.a[0] = 0x1002;
    cpu.d[1] = 0x7002;
    ASSERT_EQ(cpuExecute(0), kSliceDone);
    const std::vector<uint8_t> block = save();
    const std::vector<uint8_t> memory = ram;
    ASSERT_EQ(cpuExecute(0), kSliceDone);
    ASSERT_EQ(cpu.d[0], 1u);

    runAnotherMachine();
    ram = memory;
    install();
    ASSERT_EQ(cpuSetContext(block.data()), 0);
    ASSERT_EQ(cpuExecute(0), kSliceDone);
    EXPECT_EQ(cpu.d[0], 1u);
    EXPECT_EQ(cpu.pc, 0x1004u);
}

TEST_F(ContextBlock, RestoredBlockKeepsThePairingWithTheInstructionBefore) {
    // CMP.L D0,D1 hands 2 of its cycles on to the branch that follows.
    const auto cmpThenBranch = [this] {
        resetAt(0x1000);
        program(0x1000, {0xB280, 0x6000, 0x0002, 0x4E71});
        cpu.Odometer = 0;
        EXPECT_EQ(cpuExecute(0), kSliceDone);
    };
    cmpThenBranch();
    const int32_t straight = run(0);

    cmpThenBranch();
    const std::vector<uint8_t> block = save();
    const int32_t before = cpu.Odometer;
    runAnotherMachine();
    ASSERT_EQ(cpuSetContext(block.data()), 0);
    const int32_t restored = run(0);
    EXPECT_EQ(restored, straight);
    EXPECT_EQ(cpu.Odometer, before + straight);
    EXPECT_EQ(cpu.pc, 0x1006u);
}

// Two machines, each with its own memory and lists, take turns on the one
// core slice by slice, as docs/embedding.md shows; each must run exactly as
// it runs alone with the same slices, whatever the other left in the core.
class TakingTurns : public ::testing::Test {
protected:
    static constexpr uint32_t kRamBytes = 0x10000;
    static constexpr uint32_t kStart = 0x1000;
    static constexpr uint32_t kDevice = 0xFF8000; // a device that answers every read with a bus error
    static constexpr uint32_t kBusErrorHandler = 0x600;

    struct Machine {
        std::vector<uint8_t> ram;
        std::vector<FetchRegion> fetch;
        std::vector<DataRegion> data;
        std::vector<uint8_t> block;
    };

    // What a machine looks like after one of its slices.
    struct State {
        uint64_t cycles;
        uint32_t pc, sr;
        uint32_t d[8], a[8];
        uint64_t memory; // a digest of its RAM
        bool operator==(const State& o) const {
            return cycles == o.cycles && pc == o.pc && sr == o.sr && std::memcmp(d, o.d, sizeof d) == 0 &&
                   std::memcmp(a, o.a, sizeof a) == 0 && memory == o.memory;
        }
        friend void PrintTo(const State& s, std::ostream* os) {
            *os << s.cycles << " cycles, PC $" << std::hex << s.pc << ", SR $" << s.sr << ", D0 $" << s.d[0]
                << ", D1 $" << s.d[1] << ", A7 $" << s.a[7] << ", memory " << s.memory << std::dec;
        }
    };

    static uint32_t deviceRead(uint32_t, const DataRegion*, int32_t) {
        cpuRequestBusError();
        return 0;
    }

    static void SetUpTestSuite() { cpuBuildOpcodeTable(); }

    // A machine reset to kStart with `program` there and its context saved;
    // the bus error handler drops the frame and starts the program again.
    static Machine boot(const std::vector<uint16_t>& program) {
        Machine m;
        m.ram.assign(kRamBytes + kGuardBytes, 0);
        std::memset(m.ram.data() + kRamBytes, 0xFF, kGuardBytes);
        const auto place = [&m](uint32_t a, const std::vector<uint16_t>& words) {
            for (uint16_t w : words) {
                std::memcpy(&m.ram[a], &w, 2);
                a += 2;
            }
        };
        place(0, {0x0000, 0x8000, 0x0000, uint16_t(kStart), 0x0000, uint16_t(kBusErrorHandler)});
        place(kBusErrorHandler, {0x4FEF, 0x000E, 0x4EF8, uint16_t(kStart)}); // LEA 14(A7),A7; JMP kStart.W
        place(kStart, program);
        m.fetch = {{0, kRamBytes - 1, reinterpret_cast<intptr_t>(m.ram.data())}, {kRegionEnd, kRegionEnd, 0}};
        m.data = {{0, kRamBytes - 1, nullptr, m.ram.data()},
                  {kDevice, kDevice + 0xFF, reinterpret_cast<void*>(&deviceRead), nullptr},
                  {kRegionEnd, kRegionEnd, nullptr, nullptr}};
        const DataRegion* d = m.data.data();
        cpu = CpuContext{};
        cpu.savedCycles = -1;
        cpu.supervisor = cpu.user = {m.fetch.data(), d, d, d, d};
        cpu.resetHandler = nullptr;
        cpuRegionListsChanged();
        EXPECT_EQ(cpuReset(), 0);
        m.block.resize(static_cast<size_t>(cpuGetContextSize()));
        cpuGetContext(m.block.data());
        return m;
    }

    static State stateOf(const Machine& m) {
        State s{cpuCyclesSinceReset(), cpu.pc, cpu.sr, {}, {}, 14695981039346656037u};
        std::memcpy(s.d, cpu.d, sizeof s.d);
        std::memcpy(s.a, cpu.a, sizeof s.a);
        for (size_t i = 0; i < kRamBytes; ++i)
            s.memory = (s.memory ^ m.ram[i]) * 1099511628211u;
        return s;
    }

    static int budget(int slice) { return slice % 2 ? 0 : (slice * slice * 7 + 3) % 29; }

    // Runs slice after slice of `m`, setting its context before each and
    // saving it after; `between` runs before each of m's slices, and
    // `other`, when given, runs a slice of its own after each.
    static std::vector<State> run(Machine& m, Machine* other, const std::function<void(int)>& between,
                                  int slices) {
        std::vector<State> states;
        for (int i = 0; i < slices; ++i) {
            cpuSetContext(m.block.data());
            between(i);
            EXPECT_EQ(cpuExecute(budget(i)), kSliceDone);
            states.push_back(stateOf(m));
            cpuGetContext(m.block.data());
            if (other) {
                cpuSetContext(other->block.data());
                EXPECT_EQ(cpuExecute(budget(i)), kSliceDone);
                cpuGetContext(other->block.data());
            }
        }
        return states;
    }
};

TEST_F(TakingTurns, EachMachineRunsAsItDoesAlone) {
    // The other machine loads a byte and loops on NOPs: a short branch pairs
    // with a count of 4 after it, a fetch bus error would stack its opcode
    // and its last access.
    const std::vector<uint16_t> other = {
        0x43F8, 0x2222, // LEA $2222.W,A1
        0x1011,         // loop: MOVE.B (A1),D0
        0x4E71,         // NOP
        0x60FA,         // BRA.S loop
    };
    struct Case {
        const char* name;
        std::vector<uint16_t> program;
        std::function<void(int)> between;
    };
    const Case cases[] = {
        {"the count a short branch pairs with, and the pairing credit",
         {
             0x41F8, 0x4000,         // LEA $4000.W,A0
             0x7201,                 // MOVEQ #1,D1
             0x7000,                 // MOVEQ #0,D0
             0xD081,                 // loop: ADD.L D1,D0
             0xC543,                 // EXG D2,D3: a credit of 4
             0x1820,                 // MOVE.B -(A0),D4 gives it back
             0x5281,                 // ADDQ.L #1,D1
             0x0C81, 0x0000, 0x000B, // CMPI.L #11,D1: count 14
             0x66F0,                 // BNE.S loop pairs with it
             0x60E6,                 // BRA.S to the start
         },
         [](int) {}},
        {"a bus error waiting for the next fetch, asked for through peekWord",
         {0x7001, 0x5280, 0x60FC}, // MOVEQ #1,D0; loop: ADDQ.L #1,D0; BRA.S loop
         [](int slice) {
             if (slice % 5 == 2)
                 peekWord(kDevice);
         }},
        {"the opcode and the last access that a bus error at the next fetch stacks",
         {
             0x41F8, 0x3456,         // LEA $3456.W,A0
             0x1210,                 // MOVE.B (A0),D1
             0x4EF9, 0x0050, 0x0000, // JMP $500000: the slice ends, the bus error waits
         },
         [](int) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int kSlices = 60;
        Machine alone = boot(c.program);
        const std::vector<State> expected = run(alone, nullptr, c.between, kSlices);
        Machine otherAlone = boot(other);
        const std::vector<State> otherExpected = run(otherAlone, nullptr, [](int) {}, kSlices);

        Machine m = boot(c.program);
        Machine o = boot(other);
        const std::vector<State> states = run(m, &o, c.between, kSlices);
        // The first slice that differs, if any.
        size_t i = 0;
        while (i + 1 < states.size() && states[i] == expected[i])
            ++i;
        SCOPED_TRACE(i);
        EXPECT_EQ(states[i], expected[i]);
        cpuSetContext(o.block.data());
        EXPECT_EQ(stateOf(o), otherExpected.back());
    }
}

} // namespace
} // namespace korvo::test
