// MOVEM: the order of the list in both directions, sign extension, the
// mode's register in and out of the list, the times each register's access
// sees, the mask read from memory, and faults midway through the list.
#include <gtest/gtest.h>
#include <vector>
#include "cpu/core.h"
#include "tests/support/single_step.h"

namespace korvo::test {
namespace {

class Movem : public SingleStep {
protected:
    void setRegisters() {
        for (unsigned i = 0; i < 8; ++i) {
            cpu.d[i] = 0xD0D0D000 + i;
            cpu.a[i] = 0xA0A0A000 + i;
        }
        cpu.a[0] = 0x3000;
        cpu.a[7] = 0x8000;
    }
};

TEST_F(Movem, OrderValuesAndTheModeRegister) {
    // Memory from 0x3000: 0x8000 0x1234 0x5678 0x9ABC 0xDEF0 0x0F0F.
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        std::vector<std::pair<int, uint32_t>> registers; // index (D0 0 .. A7 15) and value after
        std::vector<std::pair<uint32_t, uint16_t>> memory; // words after
        int32_t consumed;
    } cases[] = {
        {"MOVEM.W (A0)+,D0/A1 sign-extends into both kinds",
         {0x4C98, 0x0201}, {{0, 0xFFFF8000}, {9, 0x00001234}, {8, 0x3004}}, {}, 12 + 8},
        {"MOVEM.L (A0)+,D0/A0: A0 is the address after the list",
         {0x4CD8, 0x0101}, {{0, 0x80001234}, {8, 0x3008}}, {}, 12 + 16},
        {"MOVEM.L (A0),D0/A0: A0 keeps the long loaded into it",
         {0x4CD0, 0x0101}, {{0, 0x80001234}, {8, 0x56789ABC}}, {}, 12 + 16},
        {"MOVEM.W (A0),D0-D1: no read after the last register", {0x4C90, 0x0003},
         {{0, 0xFFFF8000}, {1, 0x00001234}, {2, 0xD0D0D002}}, {}, 12 + 8},
        {"mask 0x8000 selects A7 when loading", {0x4C90, 0x8000}, {{15, 0xFFFF8000}}, {}, 12 + 4},
        {"MOVEM.W 2(PC),D0 loads the word at the opcode + 6", {0x4CBA, 0x0001, 0x0002, 0x4321},
         {{0, 0x00004321}}, {}, 16 + 4},
        {"MOVEM.L D1/A0,-(A0): A7 side first, A0's start value stored", {0x48E0, 0x4080},
         {{8, 0x2FF8}}, {{0x2FFC, 0x0000}, {0x2FFE, 0x3000}, {0x2FF8, 0xD0D0}, {0x2FFA, 0xD001}}, 8 + 16},
        {"-(A7) mask 0x0001 selects A7, 0x8000 D0", {0x48A7, 0x8001},
         {{15, 0x7FFC}}, {{0x7FFE, 0x8000}, {0x7FFC, 0xD000}}, 8 + 8},
        {"MOVEM.W D0/A7,(A0): mask 0x0001 is D0 and 0x8000 A7", {0x4890, 0x8001},
         {{8, 0x3000}}, {{0x3000, 0xD000}, {0x3002, 0x8000}}, 8 + 8},
        {"an empty mask loads nothing", {0x4C90, 0x0000}, {{0, 0xD0D0D000}}, {}, 12},
        {"an empty mask to -(A7) leaves A7", {0x48E7, 0x0000}, {{15, 0x8000}}, {}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.words);
        program(0x3000, {0x8000, 0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x0F0F});
        setRegisters();
        EXPECT_EQ(run(0), c.consumed);
        for (const auto& [index, value] : c.registers)
            EXPECT_EQ(index < 8 ? cpu.d[index] : cpu.a[index - 8], value) << "register " << index;
        for (const auto& [address, value] : c.memory)
            EXPECT_EQ(peek16(address), value) << std::hex << address;
    }
}

// On the recording region (reads answer 0x1234) from A0 = 0xFF8010, with
// D1 = 2 and a credit of 4 before.
TEST_F(Movem, PerRegisterTimesBaseCountAndCredit) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        std::vector<int32_t> times; // of the callbacks in order
        int32_t consumed;
        int last;
        bool creditKept;
    } cases[] = {
        {"MOVEM.L D0-D1,(A0)", {0x48D0, 0x0003}, {0, 4, 8, 12}, 8 + 16, 8, false},
        {"MOVEM.W D0,-(A0) is charged before its store", {0x48A0, 0x8000}, {4}, 8 + 4, 8, false},
        {"MOVEM.W D0-D2,-(A0)", {0x48A0, 0xE000}, {4, 8, 12}, 8 + 12, 8, false},
        {"MOVEM.W (A0),D0: one read at the start", {0x4C90, 0x0001}, {0}, 12 + 4, 12, false},
        {"MOVEM.W (A0)+,D0-D2", {0x4C98, 0x0007}, {0, 4, 8}, 12 + 12, 12, false},
        {"MOVEM.L d8(A0,D1.W),D2 keeps the credit", {0x4CF0, 0x0004, 0x1000}, {0, 4}, 20 + 8, 18, true},
        {"MOVEM.L 4(A0),D2", {0x4CE8, 0x0004, 0x0004}, {0, 4}, 16 + 8, 16, false},
        {"MOVEM.W D0,d8(A0,D1.W)", {0x48B0, 0x0001, 0x1000}, {0}, 16 + 4, 14, true},
        {"MOVEM.W abs.L,D0", {0x4CB9, 0x0001, 0x00FF, 0x8010}, {0}, 20 + 4, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.words);
        setRegisters();
        cpu.a[0] = 0xFF8010;
        cpu.d[1] = 2;
        cpu.pairingCredit = 4;
        ioValue = 0x1234;
        EXPECT_EQ(run(0), c.consumed);
        EXPECT_EQ(cpu.lastInstructionCycles, c.last);
        EXPECT_EQ(cpu.pairingCredit, c.creditKept ? 4 : 0);
        ASSERT_EQ(accesses.size(), c.times.size());
        for (size_t i = 0; i < accesses.size(); ++i) {
            EXPECT_EQ(accesses[i].time, c.times[i]) << i;
            EXPECT_EQ(accesses[i].ioMarker, i ? kIoMarkerSet : 0u) << i;
        }
    }
}

// PEA (A2) at 0x1000 pushes 0x00030010 over the mask and displacement of the
// MOVEM.W d16(A0),<list> behind it, after capturing the MOVEM's opcode and
// mask: both are read from memory all the same.
TEST_F(Movem, TheMaskAndTheWordsBehindItComeFromMemory) {
    start({0x4852, 0x4CA8, 0x0001, 0x0100});
    setRegisters();
    cpu.a[2] = 0x00030010;
    cpu.a[7] = 0x1008;
    program(0x3010, {0x1111, 0x2222});
    run(0);
    run(0);
    EXPECT_EQ(cpu.d[0], 0x1111u);
    EXPECT_EQ(cpu.d[1], 0x2222u);
}

TEST_F(Movem, FaultsMidwayThroughTheList) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t a0;
        int failOnCallback; // 0: none asks for a bus error
        int vector;
        uint32_t faultAddress;
        size_t callbacks;
        std::vector<std::pair<int, uint32_t>> registers; // after
        int32_t consumed;
    } cases[] = {
        {"MOVEM.W (A0),D0-D1 odd", {0x4C90, 0x0003}, 0x3001, 0, 3, 0x3001, 0,
         {{0, 0xD0D0D000}, {1, 0xD0D0D001}}, 12 + 8 + 56},
        {"MOVEM.W (A0)+,D0-D1 odd keeps A0", {0x4C98, 0x0003}, 0x3001, 0, 3, 0x3001, 0,
         {{0, 0xD0D0D000}, {8, 0x3001}}, 12 + 8 + 56},
        {"MOVEM.L D0-D1,-(A0) odd faults at A0 - 4, keeps A0", {0x48E0, 0xC000}, 0x3001, 0, 3, 0x2FFD, 0,
         {{8, 0x3001}}, 8 + 16 + 56},
        {"MOVEM.W (A0)+,D0-D2: the second load asks for a bus error", {0x4C98, 0x0007}, 0xFF8010, 2, 2, 0xFF8012, 2,
         {{0, 0x00001234}, {1, 0xD0D0D001}, {2, 0xD0D0D002}, {8, 0xFF8010}}, 12 + 12 + 56},
        {"MOVEM.W D0-D2,(A0): the second store asks for a bus error", {0x4890, 0x0007}, 0xFF8010, 2, 2, 0xFF8012, 2,
         {}, 8 + 12 + 56},
        {"MOVEM.L D0-D1,-(A0) into no region: one fault, A0 kept", {0x48E0, 0xC000}, 0x500000, 0, 2, 0x4FFFFE, 0,
         {{8, 0x500000}}, 8 + 16 + 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.words, 0x1B);
        setRegisters();
        cpu.a[0] = c.a0;
        cpu.a[7] = kSsp;
        ioValue = 0x1234;
        int count = 0;
        onAccess = [&](const Access&) {
            if (++count == c.failOnCallback)
                cpuRequestBusError();
        };
        EXPECT_EQ(run(0), c.consumed);
        EXPECT_EQ(accesses.size(), c.callbacks);
        EXPECT_EQ(cpu.pc, vectorHandler(c.vector));
        EXPECT_EQ(cpu.a[7], kSsp - 14); // one frame
        EXPECT_EQ(peek32(kSsp - 12), c.faultAddress);
        EXPECT_EQ(peek32(kSsp - 4), 0x1000u + 2 * static_cast<uint32_t>(c.words.size()));
        EXPECT_EQ(peek16(kSsp - 6) & 0x1F, 0x1Bu);
        for (const auto& [index, value] : c.registers)
            EXPECT_EQ(index < 8 ? cpu.d[index] : cpu.a[index - 8], value) << "register " << index;
    }
}


// An exception handler that starts by saving registers runs in full after
// an access of the instruction before faulted, also from user mode.
TEST_F(Movem, TheHandlerAfterAFaultSavesItsRegistersInFull) {
    for (uint32_t sr : {0x2700u, 0x0000u}) {
        SCOPED_TRACE(sr);
        startFresh({0x4450}, sr); // NEG.W (A0), A0 odd
        program(vectorHandler(3), {0x48E7, 0xC000}); // MOVEM.L D0-D1,-(A7)
        cpu.a[0] = 0x3001;
        cpu.d[0] = 0x11111111;
        cpu.d[1] = 0x22222222;
        run(0);
        EXPECT_EQ(run(0), 8 + 16);
        EXPECT_EQ(cpu.a[7], kSsp - 14 - 8);
        EXPECT_EQ(peek32(kSsp - 22), 0x11111111u);
        EXPECT_EQ(peek32(kSsp - 18), 0x22222222u);
        EXPECT_EQ(peek32(kSsp - 12), 0x3001u); // the frame below is intact
    }
}

} // namespace
} // namespace korvo::test
