// The memory map: which record each mode and access kind reaches at an
// address, how the user set shares the supervisor lists, and the RAM size
// and ROM area patches.
#include <gtest/gtest.h>

#include <string>

#include "cpu/cpu.h"
#include "machine/io.h"
#include "machine/memory.h"
#include "machine/region_lists.h"
#include "machine/screen_window.h"
#include "tests/support/machine_fixture.h"

namespace korvo::test {
namespace {

// Walks the region lists by hand and turns the record it lands on into a short name, so that a
// test can compare an address, a mode and an access kind with an expected string. lookup picks the
// list and walks it; the two nameOf overloads recognise a record by its handler or by the host
// memory behind it. The tests then change the map through setRamSize, boot, mapHostDevice and
// unmapHostDevice and look again. The lists, cpu and memoryBlock are shared state, so a change
// stays in force for the steps that follow it in a test.
enum class Kind { Fetch, ReadByte, ReadWord, WriteByte, WriteWord };

// A host device's callbacks (korvo-run's console port is one).
uint32_t deviceRead(uint32_t, const DataRegion*, int32_t) { return 0x4321; }
// Empty because the tests here only compare its address with a record's handler; none of them
// writes to the device.
void deviceWrite(uint32_t, uint32_t, const DataRegion*, int32_t) {}
enum class Mode { Supervisor, User };

// Handlers are compared before host bases, so a record with a known handler gets that name
// whatever its hostBase holds. The handler field is untyped, hence the casts.
std::string nameOf(const DataRegion& r) {
    if (r.handler == reinterpret_cast<void*>(&busErrorRegion)) return "bus-error record";
    if (r.handler == reinterpret_cast<void*>(&writeScreenByte) ||
        r.handler == reinterpret_cast<void*>(&writeScreenWord))
        return "screen";
    if (r.handler == reinterpret_cast<void*>(&ioReadByte) || r.handler == reinterpret_cast<void*>(&ioReadWord) ||
        r.handler == reinterpret_cast<void*>(&ioWriteByte) || r.handler == reinterpret_cast<void*>(&ioWriteWord))
        return "io";
    if (r.handler == reinterpret_cast<void*>(&deviceRead) || r.handler == reinterpret_cast<void*>(&deviceWrite))
        return "device";
    if (r.hostBase == memoryBlock.ram) return "ram";
    if (r.hostBase == memoryBlock.rom) return "rom";
    if (r.hostBase == memoryBlock.cartridge) return "cartridge";
    // No table of expected names holds "?", so a record that is not recognised shows up there as a
    // mismatch.
    return "?";
}

// A fetch record has no handler to compare, so the name comes from the host pointer that the
// address leads to.
std::string nameOf(const FetchRegion& r, uint32_t a) {
    // hostOffset is the host address less the guest address: adding the guest address gives the
    // byte itself, not the start of the block. That is why the checks below are ranges, where the
    // data overload can compare bases.
    const uint8_t* host = reinterpret_cast<const uint8_t*>(r.hostOffset + a);
    if (host >= memoryBlock.ram && host < memoryBlock.ram + kRamBytes) return "ram";
    if (host >= memoryBlock.rom && host < memoryBlock.rom + kRomAreaBytes) return "rom";
    if (host >= memoryBlock.cartridge && host < memoryBlock.cartridge + kCartridgeBytes) return "cartridge";
    return "?";
}

// Reads take the first matching record ("none": all ones); writes go to
// every matching record ("none": bus error). Matches are joined with '+'.
std::string lookup(Mode mode, Kind kind, uint32_t a) {
    // The mode decides only which set of lists is walked; the matching rules below are the same
    // for both.
    const RegionLists& lists = mode == Mode::Supervisor ? supervisorRegionLists() : userRegionLists();
    if (kind == Kind::Fetch) {
        for (const FetchRegion* r = lists.fetch; r->low != kRegionEnd; ++r)
            if (r->low <= a && a <= r->high) return nameOf(*r, a);
        return "none";
    }
    const DataRegion* list = kind == Kind::ReadByte ? lists.readByte
                             : kind == Kind::ReadWord ? lists.readWord
                             : kind == Kind::WriteByte ? lists.writeByte
                                                       : lists.writeWord;
    const bool write = kind == Kind::WriteByte || kind == Kind::WriteWord;
    std::string found;
    // The end mark sits in the low field of the closing record, so it is tested before the range.
    // Both bounds are inclusive.
    for (const DataRegion* r = list; r->low != kRegionEnd; ++r) {
        if (r->low <= a && a <= r->high) {
            // Names are joined in list order, so the order is checked too: a word write at
            // 0x000100 meets the screen record, then RAM, and gives "screen+ram".
            found += (found.empty() ? "" : "+") + nameOf(*r);
            if (!write) break;
        }
    }
    return found.empty() ? "none" : found;
}

class RegionLists : public MachineFixture {};

TEST_F(RegionLists, EachModeAndAccessKindReachesItsRecord) {
    // 1 MB of RAM, the built-in ROM at 0xFC0000, the screen window at 0.
    struct Row { Mode mode; Kind kind; uint32_t address; const char* expected; };
    // Rows sit in pairs on the edges. A user word read at 0x00000E still meets the bus-error
    // record and at 0x000010 meets RAM, while byte reads of the same range go to RAM. Writes at
    // 0x00FFFF and 0x010000 lie on either side of the screen window's end.
    const Row rows[] = {
        {Mode::User, Kind::ReadWord, 0x000000, "bus-error record"},
        {Mode::User, Kind::ReadWord, 0x00000E, "bus-error record"},
        {Mode::User, Kind::ReadWord, 0x000010, "ram"},
        {Mode::User, Kind::ReadByte, 0x000000, "ram"},
        {Mode::User, Kind::ReadByte, 0x00000F, "ram"},
        {Mode::Supervisor, Kind::ReadWord, 0x000000, "ram"},
        {Mode::Supervisor, Kind::ReadWord, 0x0FFFFE, "ram"},
        {Mode::Supervisor, Kind::ReadWord, 0x100000, "none"},
        {Mode::Supervisor, Kind::ReadByte, 0xFC0000, "rom"},
        {Mode::User, Kind::ReadWord, 0xFEFFFE, "rom"},
        {Mode::Supervisor, Kind::ReadByte, 0xFF0000, "none"},
        {Mode::Supervisor, Kind::ReadWord, 0xFA0000, "cartridge"},
        {Mode::User, Kind::ReadByte, 0xFBFFFF, "cartridge"},
        {Mode::Supervisor, Kind::ReadWord, 0xFF8000, "io"},
        {Mode::User, Kind::ReadByte, 0xFFFFFF, "io"},
        {Mode::Supervisor, Kind::WriteWord, 0x000100, "screen+ram"},
        {Mode::User, Kind::WriteByte, 0x00FFFF, "screen+ram"},
        {Mode::Supervisor, Kind::WriteWord, 0x010000, "ram"},
        {Mode::Supervisor, Kind::WriteWord, 0x100000, "none"},
        {Mode::Supervisor, Kind::WriteWord, 0xFC0000, "none"},
        {Mode::Supervisor, Kind::WriteByte, 0xFEFFFF, "none"},
        {Mode::Supervisor, Kind::WriteByte, 0xFA0000, "none"},
        {Mode::User, Kind::WriteByte, 0xFF8800, "io"},
        {Mode::Supervisor, Kind::WriteWord, 0xFFFA00, "io"},
        {Mode::Supervisor, Kind::Fetch, 0xFC0030, "rom"},
        {Mode::User, Kind::Fetch, 0x000400, "ram"},
        {Mode::Supervisor, Kind::Fetch, 0xFA0000, "cartridge"},
        {Mode::Supervisor, Kind::Fetch, 0xFF8000, "none"},
        {Mode::Supervisor, Kind::Fetch, 0x100000, "none"},
    };
    for (const Row& row : rows) {
        // The trace prints the address in decimal: 0xFC0000 appears as 16515072.
        SCOPED_TRACE(row.address);
        EXPECT_EQ(lookup(row.mode, row.kind, row.address), row.expected);
    }
}

TEST_F(RegionLists, UserSetSharesAllButItsWordReadListWhichLeadsWithTheBusErrorRecord) {
    const auto& s = supervisorRegionLists();
    const auto& u = userRegionLists();
    EXPECT_EQ(u.fetch, s.fetch);
    EXPECT_EQ(u.readByte, s.readByte);
    EXPECT_EQ(u.writeByte, s.writeByte);
    EXPECT_EQ(u.writeWord, s.writeWord);
    // Both word-read lists are one array: the supervisor list starts one record after the user
    // list. A patch to a shared record therefore reaches both modes.
    EXPECT_EQ(u.readWord + 1, s.readWord);
    // The core holds its own pointers to the lists, and these must agree with what the accessors
    // return.
    EXPECT_EQ(cpu.supervisor.readWord, s.readWord);
    EXPECT_EQ(cpu.user.readWord, u.readWord);
    EXPECT_EQ(cpu.resetHandler != nullptr, true);
}

TEST_F(RegionLists, BusErrorRecordAndIoBusErrorPagesRequestABusError) {
    struct Row { uint32_t address; bool user; bool busError; };
    const Row rows[] = {
        {0x000000, true, true},    // user word read of the first 16 bytes
        {0x000000, false, false},  // supervisor: RAM
        {0xFF8A00, false, true},   // Blitter page: no Blitter
        {0xFF8900, false, true},   // DMA sound: not on the STFM
        {0xFFFC00, false, true},   // ACIA page: not built
        {0xFF8240, false, false},  // Shifter
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        cpu.busErrorRequest = 0;
        // The walk below has no end check, so every address in the table must be covered by a
        // record of its list.
        const DataRegion* list = row.user ? userRegionLists().readWord : supervisorRegionLists().readWord;
        while (!(list->low <= row.address && row.address <= list->high)) ++list;
        // A record without a handler is plain memory: nothing is called and the request stays 0,
        // as the supervisor row at address 0 expects.
        if (list->handler)
            list->readHandler()(row.address, list, 0);
        EXPECT_EQ(cpu.busErrorRequest != 0, row.busError);
    }
    cpu.busErrorRequest = 0;
}

TEST_F(RegionLists, RamSizePatchesTheRamRecordOfEveryList) {
    const Kind kinds[] = {Kind::Fetch, Kind::ReadByte, Kind::ReadWord, Kind::WriteByte, Kind::WriteWord};
    for (uint32_t size : kRamSizes) {
        ASSERT_TRUE(setRamSize(size));
        EXPECT_EQ(ramSize(), size);
        for (Mode mode : {Mode::Supervisor, Mode::User}) {
            for (Kind kind : kinds) {
                SCOPED_TRACE(std::to_string(size) + " kind " + std::to_string(int(kind)));
                // size - 2 is the last word inside RAM and size the first address past it. The
                // name is searched for "ram", not compared whole, because a write may also match
                // the screen record.
                const std::string last = lookup(mode, kind, size - 2);
                EXPECT_NE(last.find("ram"), std::string::npos);
                EXPECT_EQ(lookup(mode, kind, size).find("ram"), std::string::npos);
            }
        }
    }
    // A refused size must leave the former one in force. The check for 2 MB relies on kRamSizes
    // ending with that size, since the loop above set it last.
    for (uint32_t bad : {0u, 3u << 20, 4u << 20, 8u << 20, (512u << 10) + 2}) {
        EXPECT_FALSE(setRamSize(bad));
        EXPECT_EQ(ramSize(), 2u << 20);
    }
}

TEST_F(RegionLists, RomAreaFollowsTheImageBase) {
    struct Row { uint32_t base; uint32_t first; uint32_t last; const char* below; };
    // The area's length depends on the base: 256 KB from 0xE00000, but 192 KB from 0xFC0000,
    // ending just below 0xFF0000. Only the higher base has the cartridge directly beneath it.
    const Row rows[] = {{0xE00000, 0xE00000, 0xE3FFFF, "none"}, {0xFC0000, 0xFC0000, 0xFEFFFF, "cartridge"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.base);
        boot(makeImage({0x4E71}, row.base, row.base + 0x30));
        for (Kind kind : {Kind::Fetch, Kind::ReadByte, Kind::ReadWord}) {
            EXPECT_EQ(lookup(Mode::Supervisor, kind, row.first), "rom");
            EXPECT_EQ(lookup(Mode::User, kind, row.last - 1), "rom");
            EXPECT_EQ(lookup(Mode::Supervisor, kind, row.last + 1), "none");
            EXPECT_EQ(lookup(Mode::Supervisor, kind, row.first - 2), row.below);
        }
        // Reads the image's code word back, which shows that the moved record also leads to the
        // right host bytes and not just to the right range.
        EXPECT_EQ(peekWord(row.base + 0x30), 0x4E71);
    }
}

// A host device answers where nothing of the machine does, in every list
// and both modes, and unmapped leaves the lists as they were: its slot then
// ends them, so no walk looks at one record more.
TEST_F(RegionLists, AHostDeviceAnswersWhereNothingElseDoes) {
    const uint32_t at = 0xF00000;
    // Precondition: the address must be free in these lists, or the later "device" answers would
    // prove nothing.
    for (Kind kind : {Kind::ReadByte, Kind::ReadWord, Kind::WriteByte, Kind::WriteWord})
        EXPECT_EQ(lookup(Mode::Supervisor, kind, at), "none");
    // One list's length is counted before the device is mapped, to be compared after it is
    // unmapped.
    const DataRegion* list = supervisorRegionLists().writeWord;
    size_t records = 0;
    while (list[records].low != kRegionEnd)
        ++records;
    // The range is four bytes with an inclusive end, so at + 2 is the last word inside and at + 4
    // the first address outside.
    mapHostDevice(HostDevice{at, at + 3, &deviceRead, &deviceRead, &deviceWrite, &deviceWrite});
    for (Mode mode : {Mode::Supervisor, Mode::User})
        for (Kind kind : {Kind::ReadByte, Kind::ReadWord, Kind::WriteByte, Kind::WriteWord}) {
            EXPECT_EQ(lookup(mode, kind, at + 2), "device");
            EXPECT_EQ(lookup(mode, kind, at + 4), "none");
        }
    // The value comes from deviceRead, so the read went through the record's handler and not to
    // host memory.
    EXPECT_EQ(peekWord(at), 0x4321u);
    // The machine's own records come first.
    EXPECT_EQ(lookup(Mode::Supervisor, Kind::ReadWord, 0x1000), "ram");
    installRegionLists(); // keeps the device
    EXPECT_EQ(lookup(Mode::Supervisor, Kind::WriteByte, at + 1), "device");
    unmapHostDevice();
    EXPECT_EQ(lookup(Mode::Supervisor, Kind::WriteWord, at), "none");
    size_t after = 0;
    while (list[after].low != kRegionEnd)
        ++after;
    // An equal count shows that the end mark is back in its old place; a lookup of "none" alone
    // would not reveal a leftover record.
    EXPECT_EQ(after, records);
}

} // namespace
} // namespace korvo::test
