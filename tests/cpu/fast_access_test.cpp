// The direct-record shortcut of the access routines answers exactly as the
// walk of the lists would: records that overlap RAM, records whose bounds
// move (once the core is told), and a switch of the lists by the mode.
#include <gtest/gtest.h>
#include <vector>
#include "cpu/core.h"
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class FastAccess : public CpuFixture {};

constexpr uint16_t kMoveToMemory = 0x1080;   // MOVE.B D0,(A0)
constexpr uint16_t kMoveFromMemory = 0x1010; // MOVE.B (A0),D0

// A callback record over RAM at 0x4000-0x4FFF, before or after RAM's record
// in one list; a byte access at an address inside, beside or outside it.
TEST_F(FastAccess, RecordsOverRamAnswerWhereverTheyLie) {
    struct Case {
        const char* name;
        bool write;
        bool afterRam;       // the record follows RAM's in the list
        uint32_t moveTo;     // the record's low address after the first access, 0: stays
        uint32_t address;
        bool reachesRecord;  // the callback sees the access
        bool reachesRam;     // host memory takes (or answers) it
    } cases[] = {
        {"write inside goes to the record and to RAM", true, false, 0, 0x4800, true, true},
        {"write at its last byte", true, false, 0, 0x4FFF, true, true},
        {"write just past it goes to RAM only", true, false, 0, 0x5000, false, true},
        {"write below it goes to RAM only", true, false, 0, 0x3FFF, false, true},
        {"write where the record has moved", true, false, 0x20000, 0x20010, true, true},
        {"write where the record was", true, false, 0x20000, 0x4800, false, true},
        {"write inside a record after RAM goes to both", true, true, 0, 0x4800, true, true},
        {"read inside is answered by the record", false, false, 0, 0x4001, true, false},
        {"read past it by RAM", false, false, 0, 0x5000, false, true},
        {"read where the record has moved", false, false, 0x20000, 0x20FFF, true, false},
        {"read where the record was", false, false, 0x20000, 0x4000, false, true},
        {"read inside a record after RAM is answered by RAM", false, true, 0, 0x4001, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto& list = c.write ? writeByte : readByte;
        DataRegion record{0x4000, 0x4FFF, list[1].handler, nullptr};
        const size_t at = c.afterRam ? 1 : 0;
        list.insert(list.begin() + at, record);
        install();
        resetAt(0x1000);
        program(0x1000, {c.write ? kMoveToMemory : kMoveFromMemory, 0x4E71});
        ioValue = 0xA5;
        cpu.d[0] = 0x5A;
        cpu.a[0] = 0x6000;
        run(0); // one access at a plain RAM address first
        if (c.moveTo) {
            list[at].low = c.moveTo;
            list[at].high = c.moveTo + 0xFFF;
            cpuRegionListsChanged();
        }
        accesses.clear();
        pokeByteRaw(c.address, 0x11);
        cpu.d[0] = 0x5A;
        cpu.a[0] = c.address;
        cpu.pc = 0x1000;
        run(0);
        EXPECT_EQ(accesses.size(), c.reachesRecord ? 1u : 0u);
        if (c.write)
            EXPECT_EQ(peek8(c.address), c.reachesRam ? 0x5A : 0x11);
        else
            EXPECT_EQ(cpu.d[0] & 0xFF, c.reachesRam ? 0x11u : 0xA5u);
    }
}

// RAM's record pointed at other host memory in place, without telling the
// core: the next slice notices and reads and writes the new memory.
TEST_F(FastAccess, RecordChangedInPlaceIsNoticedAtTheNextSlice) {
    startFresh({kMoveToMemory, 0x1228, 0x0001}); // MOVE.B D0,(A0); MOVE.B 1(A0),D1
    cpu.a[0] = 0x2000;
    cpu.d[0] = 0x5A;
    run(0); // the shortcut is made for RAM's record
    std::vector<uint8_t> other(kRamSize + kGuardBytes, 0);
    other[0x2001 ^ 1] = 0x77;
    for (auto* list : {&readByte, &writeByte})
        (*list)[0].hostBase = other.data();
    cpu.pc = 0x1000;
    cpu.d[0] = 0x33;
    run(12); // both moves
    EXPECT_EQ(cpu.pc, 0x1006u);
    EXPECT_EQ(other[0x2000 ^ 1], 0x33);
    EXPECT_EQ(peek8(0x2000), 0x5A);
    EXPECT_EQ(cpu.d[1] & 0xFF, 0x77u);
    for (auto* list : {&readByte, &writeByte})
        (*list)[0].hostBase = ram.data();
}

// The user word-read list begins with a record over 0-0xF that asks for a
// bus error; the supervisor list has none. A TRAP from user mode reads its
// vector through the supervisor list, and user-mode reads above 0xF are RAM.
TEST_F(FastAccess, ListsFollowTheMode) {
    userReadWord.insert(userReadWord.begin(), {0, 0xF, reinterpret_cast<void*>(+[](uint32_t, const DataRegion*, int32_t) -> uint32_t {
        cpuRequestBusError();
        return 0;
    }), nullptr});
    install();
    resetAt(0x1000, 0x0000);
    cpu.a[7] = 0x8000;
    cpu.ASP = 0x10000;
    // ORI.W #0,$10.W; ORI.W #0,$8.W (bus error); then in the handler TRAP #1.
    program(0x1000, {0x0078, 0x0000, 0x0010, 0x0078, 0x0000, 0x0008});
    program(vectorHandler(2), {0x4E41});
    run(0);
    EXPECT_EQ(cpu.pc, 0x1006u);
    EXPECT_FALSE(cpu.sr & 0x2000);
    run(0);
    EXPECT_EQ(cpu.pc, vectorHandler(2));
    EXPECT_EQ(peek32(0x10000 - 14 + 2), 0x8u); // the access address of the frame
    run(0);
    EXPECT_EQ(cpu.pc, vectorHandler(33));
}

} // namespace
} // namespace korvo::test
