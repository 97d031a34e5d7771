// ORI, ANDI, SUBI, ADDI, EORI and CMPI #data,<ea>: arithmetic and flags,
// register steps, the run-on after access errors, and the cycle times of a
// read-modify-write through a region callback.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/support/cpu_fixture.h"
#include "tests/support/run_on.h"

namespace korvo::test {
namespace {

class Immediate : public CpuFixture {};

TEST_F(Immediate, ResultsAndFlags) {
    // Memory operands sit at 0x3000 (A0); registers keep their other bits.
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t d0;          // also the memory operand, at its size
        uint32_t ccrIn;
        uint32_t d0After;     // or the memory operand after
        uint32_t ccrAfter;
        bool memory;
        int size;
    } const cases[] = {
        {"ORI.B ignores the immediate's high byte", {0x0000, 0x12F0}, 0xAAAA0000, 0x10, 0xAAAA00F0, 0x18, false, 1},
        {"ANDI.W", {0x0240, 0x0F0F}, 0x1234FFFF, 0x03, 0x12340F0F, 0x00, false, 2},
        {"EORI.L", {0x0A80, 0xFFFF, 0xFFFF}, 0xFFFFFFFF, 0x1F, 0x00000000, 0x14, false, 4},
        {"SUBI.B #1 from 0", {0x0400, 0x0001}, 0x12345600, 0x00, 0x123456FF, 0x19, false, 1},
        {"ADDI.W #$8000 to $8000 in memory", {0x0650, 0x8000}, 0x8000, 0x00, 0x0000, 0x17, true, 2},
        {"ADDI.L carry out", {0x0690, 0x0000, 0x0001}, 0xFFFFFFFF, 0x00, 0x00000000, 0x15, true, 4},
        {"SUBI.L overflow", {0x0490, 0x0000, 0x0001}, 0x80000000, 0x00, 0x7FFFFFFF, 0x02, true, 4},
        {"CMPI.W leaves X and the operand", {0x0C40, 0x0001}, 0x00000000, 0x00, 0x00000000, 0x09, false, 2},
        {"CMPI.B equal keeps X", {0x0C10, 0x0042}, 0x42, 0x10, 0x42, 0x14, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t end = startFresh(c.words, 0x2700 | c.ccrIn);
        cpu.a[0] = 0x3000;
        if (c.memory) {
            if (c.size == 1)
                pokeByteRaw(0x3000, static_cast<uint8_t>(c.d0));
            else if (c.size == 2)
                poke16(0x3000, static_cast<uint16_t>(c.d0));
            else
                poke32(0x3000, c.d0);
        } else {
            cpu.d[0] = c.d0;
        }
        run(0);
        if (c.memory) {
            const uint32_t v = c.size == 1 ? peek8(0x3000) : c.size == 2 ? peek16(0x3000) : peek32(0x3000);
            EXPECT_EQ(v, c.d0After);
        } else {
            EXPECT_EQ(cpu.d[0], c.d0After);
        }
        EXPECT_EQ(cpu.sr & 0x1F, c.ccrAfter);
        EXPECT_EQ(cpu.pc, end);
    }
}

TEST_F(Immediate, AddressRegisterSteps) {
    struct Case {
        const char* name;
        uint16_t op;
        unsigned reg;
        uint32_t before, accessAt, after;
    } const cases[] = {
        {"ORI.B #,(A7)+ steps 2", 0x001F, 7, 0x9000, 0x9000, 0x9002},
        {"ORI.B #,(A6)+ steps 1", 0x001E, 6, 0x3000, 0x3000, 0x3001},
        {"EORI.B #,-(A7) steps 2", 0x0A27, 7, 0x9000, 0x8FFE, 0x8FFE},
        {"ORI.W #,(A2)+", 0x005A, 2, 0x3000, 0x3000, 0x3002},
        {"ORI.L #,-(A3)", 0x00A3, 3, 0x3000, 0x2FFC, 0x2FFC},
        {"CMPI.W #,-(A2) reads only", 0x0C62, 2, 0x3000, 0x2FFE, 0x2FFE},
        {"ORI.B #,(A1)+ wraps past 2^32", 0x0019, 1, 0xFFFFFFFF, 0xFFFFFF, 0x00000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        resetAt(0x1000);
        const bool isLong = (c.op & 0xC0) == 0x80;
        program(0x1000, {c.op, 0x0000, 0x0081});
        if (!isLong)
            poke16(0x1002, 0x0081);
        cpu.a[c.reg] = c.before;
        run(0);
        EXPECT_EQ(cpu.a[c.reg], c.after);
        if (c.accessAt < kRamSize && (c.op & 0xFF00) != 0x0C00) {
            EXPECT_EQ(peek8(c.accessAt + ((c.op & 0xC0) == 0 ? 0 : (isLong ? 3 : 1))), 0x81u);
        }
        if (c.accessAt >= kIoLow) {
            ASSERT_EQ(accesses.size(), 2u);
            EXPECT_EQ(accesses[0].address, c.accessAt);
        }
    }
}

// After an access error the instruction runs on with its own address: a
// read-modify-write at an odd address stacks two frames, the second with
// the first handler's address as its PC.
TEST_F(Immediate, RunOnAfterAccessErrors) {
    const RunOnCase cases[] = {
        {"ORI.W #1,(A0)+ odd: A0 kept", 0x0058, 0x2700, 0, 0x3001, 0x3001, 0x3001, 2, 3, 16},
        {"ORI.W #1,-(A0) odd: A0 lowered", 0x0060, 0x2700, 0, 0x3001, 0x2FFF, 0x2FFF, 2, 3, 18},
        {"ORI.L #1,(A0) odd", 0x0090, 0x2700, 0, 0x3001, 0x3001, 0x3001, 2, 3, 28},
        {"CMPI.W #1,(A0) odd: one frame", 0x0C50, 0x2700, 0, 0x3001, 0x3001, 0x3001, 1, 3, 12},
        {"CMPI.W #1,(A0)+ odd", 0x0C58, 0x2700, 0, 0x3001, 0x3001, 0x3001, 1, 3, 12},
        {"ORI.B #1,(A0) unmapped: bus error on the write", 0x0010, 0x2700, 0, 0x200000, 0x200000, 0x200000, 1, 2, 16},
        // In user mode the step goes to the user stack pointer, the frames stay.
        {"user ORI.W #1,-(A7) odd", 0x0067, 0x0000, 7, 0x5001, 0x4FFF, 0x4FFF, 2, 3, 18},
    };
    for (const RunOnCase& c : cases) {
        const bool isLong = (c.op & 0xC0) == 0x80;
        runIntoAccessErrors(*this, c, isLong ? std::vector<uint16_t>{0x0000, 0x0001} : std::vector<uint16_t>{0x0001});
    }
}

TEST_F(Immediate, WriteToAReadOnlyRecordSetsTheFlagsThenRaisesABusError) {
    // A ROM-like record: in the read lists only.
    std::vector<uint8_t> rom(0x100, 0);
    rom[0x01 ^ 1] = 0x01;
    const DataRegion romRec{0x200000, 0x2000FF, nullptr, rom.data()};
    for (auto* list : {&readByte, &readWord, &userReadWord})
        list->insert(list->end() - 1, romRec);
    install();
    resetAt(0x1000);
    program(0x1000, {0x0010, 0x0080}); // ORI.B #$80,(A0)
    cpu.a[0] = 0x200001;
    const uint32_t ssp = cpu.a[7];
    EXPECT_EQ(run(0), 56 + 16);
    EXPECT_EQ(rom[0x01 ^ 1], 0x01);
    EXPECT_EQ(cpu.a[7], ssp - 14);
    EXPECT_EQ(cpu.pc, vectorHandler(2));
    EXPECT_EQ(peek16(ssp - 6), 0x2708u);   // N of 0x81 stacked
    EXPECT_EQ(peek32(ssp - 12), 0x200001u);
    EXPECT_EQ(peek32(ssp - 4), 0x1004u);
}

// Every access is made before the charge, at the instruction's start time;
// a wait state charged by the read moves the write and adds to the total
// before the rounding. Only the first callback of the instruction sees
// ioMarker 0.
TEST_F(Immediate, ReadModifyWriteThroughACallback) {
    struct Expected {
        char kind;
        uint32_t address;
        int at;        // after the start time
        uint32_t value; // written value (reads: ignored)
    };
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        int readWait;
        std::vector<Expected> accesses;
        int total;
    } const cases[] = {
        {"ORI.B #1,(A0)", {0x0010, 0x0001}, 0, {{'r', 0xFF8010, 0, 0}, {'w', 0xFF8010, 0, 0x05}}, 16},
        {"ORI.B #1,(A0), 2 waits", {0x0010, 0x0001}, 2, {{'r', 0xFF8010, 0, 0}, {'w', 0xFF8010, 2, 0x05}}, 20},
        {"ORI.L #1,(A0)", {0x0090, 0x0000, 0x0001}, 0,
         {{'r', 0xFF8010, 0, 0}, {'r', 0xFF8012, 4, 0}, {'w', 0xFF8010, 0, 0x0004}, {'w', 0xFF8012, 4, 0x0005}}, 28},
        {"ADDI.W #1,abs.W, 2 waits", {0x0678, 0x0001, 0x8020}, 2,
         {{'r', 0xFF8020, 0, 0}, {'w', 0xFF8020, 2, 0x0005}}, 24},
        {"ADDI.W #1,abs.W, 4 waits", {0x0678, 0x0001, 0x8020}, 4,
         {{'r', 0xFF8020, 0, 0}, {'w', 0xFF8020, 4, 0x0005}}, 24},
        {"SUBI.B #1,-(A0), 2 waits", {0x0420, 0x0001}, 2, {{'r', 0xFF800F, 0, 0}, {'w', 0xFF800F, 2, 0x03}}, 20},
        {"CMPI.W #1,(A0), 2 waits", {0x0C50, 0x0001}, 2, {{'r', 0xFF8010, 0, 0}}, 16},
        {"BSET D1,(A0) writes the unchanged byte back", {0x03D0}, 2, {{'r', 0xFF8010, 0, 0}, {'w', 0xFF8010, 2, 0x04}}, 16},
        {"BCHG #7,(A0), 2 waits", {0x0850, 0x0007}, 2, {{'r', 0xFF8010, 0, 0}, {'w', 0xFF8010, 2, 0x84}}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(c.words);
        cpu.a[0] = 0xFF8010;
        cpu.d[1] = 2;
        cpu.Odometer = 1000;
        ioValue = 0x0004;
        const int wait = c.readWait;
        onAccess = [wait](const Access& a) {
            if (a.kind == 'r')
                cpu.savedCycles -= wait;
        };
        EXPECT_EQ(run(0), c.total);
        ASSERT_EQ(accesses.size(), c.accesses.size());
        for (size_t i = 0; i < accesses.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(accesses[i].kind, c.accesses[i].kind);
            EXPECT_EQ(accesses[i].address, c.accesses[i].address);
            EXPECT_EQ(accesses[i].time, 1000 + c.accesses[i].at);
            EXPECT_EQ(accesses[i].ioMarker != 0, i != 0);
            if (c.accesses[i].kind == 'w') {
                EXPECT_EQ(accesses[i].value, c.accesses[i].value);
            }
        }
        EXPECT_EQ(cpu.ioMarker, 0u);
    }
}

TEST_F(Immediate, RoundingEndsTheSliceOnTheGrid) {
    // ORI.B #1,D0 started with 10 cycles: 2 remain, rounded
    // down to none, so the slice ends after it.
    resetAt(0x1000);
    program(0x1000, {0x0000, 0x0001, 0x0000, 0x0001});
    EXPECT_EQ(run(10), 10);
    EXPECT_EQ(cpu.pc, 0x1004u);
    EXPECT_EQ(cpu.d[0], 1u);
}

} // namespace
} // namespace korvo::test
