// The screen window: 68000 writes inside it, across either end and beyond
// RAM, what reaches RAM and the raster-event log, and the move to the video
// base at the frame end.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/cpu.h"
#include "machine/memory.h"
#include "machine/region_lists.h"
#include "machine/scheduler.h"
#include "machine/screen_window.h"
#include "machine/shifter.h"
#include "tests/support/machine_fixture.h"

namespace korvo::test {
namespace {

class ScreenWindow : public MachineFixture {};

struct Event {
    RasterEventKind kind;
    uint32_t address;
    uint16_t value;
};

// ADDI.size #imm,(address).L: the memory under it reads 0 after the cold
// reset, all ones where nothing is mapped.
std::vector<uint16_t> addi(int size, uint32_t imm, uint32_t address) {
    std::vector<uint16_t> code;
    if (size == 1) code = {0x0639, uint16_t(imm & 0xFF)};
    if (size == 2) code = {0x0679, uint16_t(imm)};
    if (size == 4) code = {0x06B9, uint16_t(imm >> 16), uint16_t(imm)};
    code.push_back(uint16_t(address >> 16));
    code.push_back(uint16_t(address));
    code.push_back(0x4E72);  // STOP #$2700, also the bus-error handler
    code.push_back(0x2700);
    return code;
}

TEST_F(ScreenWindow, WritesReachRamAndTheLogOnlyInsideTheWindow) {
    struct Word { uint32_t address; uint16_t value; };
    struct Row {
        const char* what;
        uint32_t window;  // video base; 1 MB of RAM
        int size;
        uint32_t imm, address;
        std::vector<Word> ram;  // words in RAM afterwards
        std::vector<Event> events;
    };
    const Row rows[] = {
        {"word inside", 0x010000, 2, 0x1234, 0x010100, {{0x010100, 0x1234}},
         {{RasterEventKind::ScreenWord, 0x010100, 0x1234}}},
        {"byte at the last address", 0x010000, 1, 0x5A, 0x01FFFF, {{0x01FFFE, 0x005A}},
         {{RasterEventKind::ScreenByte, 0x01FFFF, 0x5A}}},
        {"long across the end", 0x010000, 4, 0x11223344, 0x01FFFE, {{0x01FFFE, 0x1122}, {0x020000, 0x3344}},
         {{RasterEventKind::ScreenWord, 0x01FFFE, 0x1122}}},
        // The RAM record takes the whole long; the window never sees 0x10000.
        {"long across the start", 0x010000, 4, 0x11223344, 0x00FFFE, {{0x00FFFE, 0x1122}, {0x010000, 0x3344}},
         {}},
        {"word before", 0x010000, 2, 0x1234, 0x00FFFE, {{0x00FFFE, 0x1234}}, {}},
        {"word after", 0x010000, 2, 0x1234, 0x020000, {{0x020000, 0x1234}}, {}},
        // Clipped to RAM: the low word (read as all ones) finds no record.
        {"long across the end of RAM", 0x0F8000, 4, 0x11220001, 0x0FFFFE, {{0x0FFFFE, 0x1123}},
         {{RasterEventKind::ScreenWord, 0x0FFFFE, 0x1123}}},
        {"word beyond RAM", 0x0F8000, 2, 0x1234, 0x100000, {}, {}},
        {"window wholly beyond RAM", 0x3F0000, 2, 0x1234, 0x0F0000, {{0x0F0000, 0x1234}}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        boot(makeImage(addi(row.size, row.imm, row.address)));
        const uint32_t stop = kTestCode + 2 * uint32_t(addi(row.size, 0, 0).size() - 2);
        setRamLong(2 * 4, stop);
        setScreenWindow(row.window);
        // Everything beyond 1 MB is marked to show that nothing lands there.
        std::fill(memoryBlock.ram + ramSize(), memoryBlock.ram + kRamBytes, 0xEE);

        ASSERT_EQ(cpuExecute(4), kSliceDone);

        for (const Word& w : row.ram)
            EXPECT_EQ(ramWord(w.address), w.value) << std::hex << w.address;
        ASSERT_EQ(rasterEvents.count, int(row.events.size()));
        for (size_t i = 0; i < row.events.size(); ++i) {
            const RasterEvent& e = rasterEvents.events[i];
            EXPECT_EQ(e.kind, row.events[i].kind);
            EXPECT_EQ(e.address, row.events[i].address);
            EXPECT_EQ(e.value, row.events[i].value);
            EXPECT_GE(e.cycleTime, 0);
            EXPECT_LT(e.cycleTime, cpu.Odometer);
        }
        EXPECT_EQ(std::count(memoryBlock.ram + ramSize(), memoryBlock.ram + kRamBytes, 0xEE),
                  kRamBytes - ramSize());
    }
}

TEST_F(ScreenWindow, MovesToTheVideoBaseAtTheFrameEndClippedToRam) {
    struct Row { uint32_t ram; uint8_t high, mid; uint32_t low, last; };
    constexpr uint32_t kEmpty = 0x01000000;
    const Row rows[] = {
        {1u << 20, 0x01, 0x00, 0x010000, 0x01FFFF},
        {512u << 10, 0x07, 0x80, 0x078000, 0x07FFFF},
        {2u << 20, 0x1F, 0x80, 0x1F8000, 0x1FFFFF},
        {2u << 20, 0xDF, 0x80, 0x1F8000, 0x1FFFFF},  // the base is taken AND 0x3FFFFF
        {2u << 20, 0x3F, 0x80, kEmpty, kEmpty},
        {1u << 20, 0x3F, 0x00, kEmpty, kEmpty},      // wholly beyond RAM: matches nothing
        {2u << 20, 0x1F, 0xF0, 0x1FF000, 0x1FFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.high) + ":" + std::to_string(row.mid));
        ASSERT_TRUE(setRamSize(row.ram));
        shifterRegisters[0x01] = row.high;
        shifterRegisters[0x03] = row.mid;
        appendRasterEvent({10, 0x010000, 0, RasterEventKind::ScreenWord});
        cpu.Odometer = kFrameCycles;
        while (nextEvent() != -1) {
        }
        const DataRegion& byteWindow = supervisorRegionLists().writeByte[0];
        EXPECT_EQ(screenWindow().low, row.low);
        EXPECT_EQ(screenWindow().high, row.last);
        EXPECT_EQ(byteWindow.low, row.low);
        EXPECT_EQ(byteWindow.high, row.last);
        EXPECT_EQ(rasterEvents.count, 0);
    }
}

} // namespace
} // namespace korvo::test
