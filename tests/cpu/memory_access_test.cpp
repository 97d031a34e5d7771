// Data access through the region lists, called directly on a running slice:
// direct and callback records, overlaps, unmapped and odd addresses, longs
// split over two records, and the top address byte.
#include <gtest/gtest.h>
#include <cstring>
#include "cpu/core.h"
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class MemoryAccess : public CpuFixture {
protected:
    // A second direct record right after the first, 0x100000-0x10FFFF, and a
    // logging callback over 0x3000-0x30FF at the head of both write lists.
    std::vector<uint8_t> upper;
    static std::vector<Access> logged;

    static bool logAsksForBusError;

    static void logWrite(uint32_t a, uint32_t v, const DataRegion*, int32_t t) {
        logged.push_back({'w', 0, a, v, t, cpu.ioMarker});
        if (logAsksForBusError)
            cpuRequestBusError();
    }

    void SetUp() override {
        CpuFixture::SetUp();
        logged.clear();
        logAsksForBusError = false;
        upper.assign(0x10000 + kGuardBytes, 0);
        const DataRegion upperRec{0x100000, 0x10FFFF, nullptr, upper.data()};
        const DataRegion logRec{0x3000, 0x30FF, reinterpret_cast<void*>(&logWrite), nullptr};
        for (auto* list : {&readByte, &readWord})
            list->insert(list->begin() + 1, upperRec);
        for (auto* list : {&writeByte, &writeWord}) {
            list->insert(list->begin(), logRec);
            list->insert(list->begin() + 2, upperRec);
        }
        userReadWord = readWord;
        install();
        resetAt(0x1000);
        program(0x1000, {0x4E71});
    }

    // A slice as the dispatch leaves it: running, budget 400, 100 used.
    korvo::Slice startSlice() {
        korvo::Slice s{};
        cpu.runFlags = kRunSlice;
        cpu.sliceLength = 400;
        cpu.Odometer = 1000;
        s.cyclesLeft = 299;
        cpuRebasePC(s, 0x1002);
        s.opcode = cpu.ir = 0x4E71;
        return s;
    }
};
std::vector<Access> MemoryAccess::logged;
bool MemoryAccess::logAsksForBusError;

TEST_F(MemoryAccess, WordLayoutAndByteAddressing) {
    korvo::Slice s = startSlice();
    cpuWriteWord(s, 0x2000, 0x1234);
    EXPECT_EQ(cpuReadByte(s, 0x2000), 0x12u);
    EXPECT_EQ(cpuReadByte(s, 0x2001), 0x34u);
    EXPECT_EQ(ram[0x2000], 0x34);
    EXPECT_EQ(ram[0x2001], 0x12);
    cpuWriteLong(s, 0x2004, 0xA1B2C3D4);
    EXPECT_EQ(cpuReadWord(s, 0x2004), 0xA1B2u);
    EXPECT_EQ(cpuReadLong(s, 0x2004), 0xA1B2C3D4u);
    cpuWriteByte(s, 0x2009, 0x77);
    EXPECT_EQ(cpuReadWord(s, 0x2008), 0x0077u);
}

TEST_F(MemoryAccess, UnmappedAndOddAccesses) {
    struct Case {
        const char* name;
        char kind;       // r or w
        int size;
        uint32_t address;
        uint32_t value;  // expected read value
        int vector;      // 0 none, 2 bus error, 3 address error
    } cases[] = {
        {"unmapped byte read", 'r', 1, 0x500000, 0xFF, 0},
        {"unmapped word read", 'r', 2, 0x500000, 0xFFFF, 0},
        {"unmapped long read", 'r', 4, 0x500000, 0xFFFFFFFF, 0},
        {"odd word read, even when unmapped", 'r', 2, 0x500001, 0, 3},
        {"odd long read", 'r', 4, 0x2001, 0, 3},
        {"unmapped byte write", 'w', 1, 0x500000, 0, 2},
        {"unmapped word write", 'w', 2, 0x500000, 0, 2},
        {"unmapped long write", 'w', 4, 0x500000, 0, 2},
        {"odd word write", 'w', 2, 0x2001, 0, 3},
        {"byte at an odd address is fine", 'w', 1, 0x2001, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        korvo::Slice s = startSlice();
        const uint32_t ssp = cpu.a[7];
        uint32_t v = 0;
        if (c.kind == 'r')
            v = c.size == 1 ? cpuReadByte(s, c.address) : c.size == 2 ? cpuReadWord(s, c.address) : cpuReadLong(s, c.address);
        else if (c.size == 1)
            cpuWriteByte(s, c.address, 0x11);
        else if (c.size == 2)
            cpuWriteWord(s, c.address, 0x1111);
        else
            cpuWriteLong(s, c.address, 0x11111111);
        if (!c.vector) {
            if (c.kind == 'r') {
                EXPECT_EQ(v, c.value);
            }
            EXPECT_EQ(cpu.a[7], ssp);
            EXPECT_EQ(s.cyclesLeft, 299);
            continue;
        }
        EXPECT_EQ(cpu.a[7], ssp - 14);
        EXPECT_EQ(slicePC(s), vectorHandler(c.vector));
        // The fault parks the budget for the slice loop, which takes it back.
        ASSERT_TRUE(cpu.parkedForLoop);
        unparkForLoop(s);
        EXPECT_EQ(s.cyclesLeft, 299 - 56);
        // An unmapped long drops its high word; the fault is its low word's.
        const bool longWrite = c.kind == 'w' && c.size == 4 && c.vector == 2;
        EXPECT_EQ(peek32(ssp - 12), c.address + (longWrite ? 2 : 0));
        EXPECT_EQ(peek32(ssp - 4), 0x1002u);
        EXPECT_TRUE(accesses.empty());
        if (c.kind == 'r') {
            EXPECT_EQ(v & 0xFFFF, (0x4E71u & 0xFFE0) | 5); // the status word
        }
    }
}

TEST_F(MemoryAccess, LongOnACallbackRecordIsTwoWordCallsFourCyclesApart) {
    korvo::Slice s = startSlice();
    ioValue = 0xBEEF;
    ioWaitStates = 4;
    const uint32_t v = cpuReadLong(s, 0xFF8010);
    EXPECT_EQ(v, 0xBEEFBEEFu);
    ASSERT_EQ(accesses.size(), 2u);
    EXPECT_EQ(accesses[0].address, 0xFF8010u);
    EXPECT_EQ(accesses[0].time, 1100);
    EXPECT_EQ(accesses[0].ioMarker, 0u);
    EXPECT_EQ(accesses[1].address, 0xFF8012u);
    EXPECT_EQ(accesses[1].time, 1104);  // not moved by the first call's wait state
    EXPECT_NE(accesses[1].ioMarker, 0u);
    EXPECT_EQ(s.cyclesLeft, 299 - 8);   // both wait states kept
    accesses.clear();
    cpuWriteLong(s, 0xFF8020, 0x12345678);
    ASSERT_EQ(accesses.size(), 2u);
    EXPECT_EQ(accesses[0].value, 0x1234u);
    EXPECT_EQ(accesses[1].value, 0x5678u);
    EXPECT_EQ(accesses[1].time, accesses[0].time + 4);
}

// The second word call of a long is stamped 4 cycles after the first, however
// many wait states the first charged; inside it the core's counts say the
// same time as its argument, and what it does to them (a wait state, a trip
// of the odometer) counts from there.
TEST_F(MemoryAccess, TheSecondCallOfALongReadsTheTimeItIsGiven) {
    for (const bool write : {false, true}) {
        for (int waits = 0; waits <= 5; ++waits) {
            SCOPED_TRACE(testing::Message() << (write ? "write" : "read") << ", " << waits << " wait states");
            SetUp();
            korvo::Slice s = startSlice();
            std::vector<int32_t> odometer, sinceReset;
            onAccess = [&](const Access& a) {
                odometer.push_back(cpuReadOdometer());
                sinceReset.push_back(static_cast<int32_t>(cpuCyclesSinceReset()));
                if (accesses.size() == 1)
                    cpuChargeWaitStates(waits);
                else
                    EXPECT_EQ(cpuTripOdometer(), a.time);
            };
            if (write)
                cpuWriteLong(s, 0xFF8020, 0x12345678);
            else
                cpuReadLong(s, 0xFF8010);
            ASSERT_EQ(accesses.size(), 2u);
            EXPECT_EQ(accesses[0].time, 1100);
            EXPECT_EQ(accesses[1].time, 1104);
            EXPECT_EQ(odometer, (std::vector<int32_t>{1100, 1104}));
            EXPECT_EQ(sinceReset, (std::vector<int32_t>{100, 104}));
            // The access ends `waits` cycles after its start, so waits - 4
            // after the trip.
            EXPECT_EQ(s.cyclesLeft, 299 - waits);
            EXPECT_EQ(sliceCycleTime(s), waits - 4);
        }
    }
}

TEST_F(MemoryAccess, BusErrorRequestedByTheFirstWordOfALongIsRaisedOnceAfterBoth) {
    korvo::Slice s = startSlice();
    onAccess = [](const Access&) { cpuRequestBusError(); };
    const uint32_t ssp = cpu.a[7];
    cpuReadLong(s, 0xFF8010);
    EXPECT_EQ(accesses.size(), 2u);
    EXPECT_EQ(cpu.a[7], ssp - 14); // one frame
    EXPECT_EQ(peek32(ssp - 12), 0xFF8010u);
}

TEST_F(MemoryAccess, LongsThatCrossTheEndOfTheirRecord) {
    korvo::Slice s = startSlice();
    poke16(0xFFFFE, 0xAAAA);
    upper[0] = 0xBB; upper[1] = 0xBB;
    EXPECT_EQ(cpuReadLong(s, 0xFFFFE), 0xAAAABBBBu);   // low word from the next record
    EXPECT_EQ(cpuReadLong(s, 0x10FFFE) & 0xFFFF, 0xFFFFu); // nothing after it
    cpuWriteLong(s, 0xFFFFE, 0x12345678);
    EXPECT_EQ(peek16(0xFFFFE), 0x1234);
    EXPECT_EQ(upper[0] | upper[1] << 8, 0x5678);
    // The high word's record counts as the match: a low word that lands
    // nowhere raises no bus error.
    const uint32_t ssp = cpu.a[7];
    cpuWriteLong(s, 0x10FFFE, 0x9ABCDEF0);
    EXPECT_EQ(upper[0xFFFE] | upper[0xFFFF] << 8, 0x9ABC);
    EXPECT_EQ(cpu.a[7], ssp);
}

TEST_F(MemoryAccess, LongWhoseHighWordIsUnmappedWritesItsLowWord) {
    // Map a record starting at 0x400002 and write a long at 0x400000.
    std::vector<uint8_t> block(0x100 + kGuardBytes, 0);
    const DataRegion rec{0x400002, 0x4000FF, nullptr, block.data()};
    writeWord.insert(writeWord.end() - 1, rec);
    install();
    korvo::Slice s = startSlice();
    const uint32_t ssp = cpu.a[7];
    cpuWriteLong(s, 0x400000, 0x12345678);
    EXPECT_EQ(block[0] | block[1] << 8, 0x5678);
    EXPECT_EQ(cpu.a[7], ssp);
}

TEST_F(MemoryAccess, OverlappingWriteRecordsAllTakeTheWrite) {
    korvo::Slice s = startSlice();
    cpuWriteByte(s, 0x3001, 0x5A);
    cpuWriteWord(s, 0x3002, 0x1234);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].address, 0x3001u);
    EXPECT_EQ(logged[0].value, 0x5Au);
    EXPECT_EQ(logged[1].value, 0x1234u);
    EXPECT_EQ(peek8(0x3001), 0x5A);
    EXPECT_EQ(peek16(0x3002), 0x1234);
}

TEST_F(MemoryAccess, WriteWalkGoesOnAfterACallbackAskedForABusError) {
    korvo::Slice s = startSlice();
    logAsksForBusError = true;
    const uint32_t ssp = cpu.a[7];
    cpuWriteByte(s, 0x3001, 0x5A);
    EXPECT_EQ(cpu.a[7], ssp - 14);       // the bus error was taken
    EXPECT_EQ(peek32(ssp - 12), 0x3001u);
    EXPECT_EQ(peek8(0x3001), 0x5A);      // and the RAM record behind still got the byte
}

TEST_F(MemoryAccess, TopAddressByteIsIgnoredForLookupAndKeptByTheCaller) {
    korvo::Slice s = startSlice();
    cpuReadWord(s, 0xFFFF8000);
    ASSERT_EQ(accesses.size(), 1u);
    EXPECT_EQ(accesses[0].address, 0xFF8000u);
    cpuWriteByte(s, 0xFFFFFFFF, 1);
    EXPECT_EQ(accesses.back().address, 0xFFFFFFu);
    cpuWriteWord(s, 0x01002000, 0x4321);
    EXPECT_EQ(peek16(0x2000), 0x4321);
}

TEST_F(MemoryAccess, FetchLookupKeepsTheTopByteOfThePC) {
    korvo::Slice s = startSlice();
    ASSERT_TRUE(cpuRebasePC(s, 0x01001000));
    EXPECT_EQ(cpu.fetchLow, 0x01000000u);
    EXPECT_EQ(cpu.fetchHigh, 0x010FFFFFu);
    EXPECT_EQ(slicePC(s), 0x01001000u);
    EXPECT_EQ(s.hostPC, ram.data() + 0x1000);
    // A PC differing only in the top byte leaves the cached bounds.
    cpuJump(s, 0x1000);
    EXPECT_EQ(cpu.fetchLow, 0u);
    EXPECT_FALSE(cpuRebasePC(s, 0x500000));
    EXPECT_EQ(slicePC(s), 0x500000u);
    EXPECT_EQ(cpu.busErrorRequest, 1);
    EXPECT_EQ(cpu.sliceLength, 0);
}

} // namespace
} // namespace korvo::test
