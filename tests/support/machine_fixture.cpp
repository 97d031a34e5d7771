/*
 * Brings the emulated machine to a known running state before each test and lets a test boot its
 * own ROM image. SetUp starts from the built-in ROM; boot then swaps in an image, such as one from
 * makeImage, and resets cold again. The machine's state is global, so SetUp puts back what an
 * earlier test may have changed.
 */
#include "tests/support/machine_fixture.h"

#include <cstdio>
#include <sstream>

#include "cpu/cpu.h"
#include "machine/builtin_rom.h"
#include "machine/io.h"
#include "machine/memory.h"
#include "machine/region_lists.h"
#include "machine/reset.h"
#include "machine/run_state.h"
#include "machine/scheduler.h"
#include "machine/screen_window.h"
#include "machine/tos.h"

namespace korvo::test {

// Builds a 0x30-byte header with the code right behind it, all big-endian, so the first code word
// lies at base + 0x30 once the image is at its base. The 0x60 sits in the top byte of the stack
// long, above the 68000's 24 address bits.
std::vector<uint8_t> makeImage(const std::vector<uint16_t>& code, uint32_t base, uint32_t resetPC) {
    std::vector<uint8_t> image(0x30, 0);
    auto putLong = [&](size_t at, uint32_t v) {
        image[at] = uint8_t(v >> 24);
        image[at + 1] = uint8_t(v >> 16);
        image[at + 2] = uint8_t(v >> 8);
        image[at + 3] = uint8_t(v);
    };
    putLong(0, 0x60000000 | kTestStack);
    putLong(4, resetPC);
    putLong(8, base);
    for (uint16_t w : code) {
        image.push_back(uint8_t(w >> 8));
        image.push_back(uint8_t(w));
    }
    return image;
}

void setRamLong(uint32_t address, uint32_t value) {
    setRamWord(address, uint16_t(value >> 16));
    setRamWord(address + 2, uint16_t(value));
}

std::vector<std::pair<uint64_t, int>> crashLogEntries(const std::string& text) {
    std::vector<std::pair<uint64_t, int>> entries;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        unsigned long long frame;
        int cycle;
        // sscanf counts converted numbers only, so 2 means that both frame and cycle were read.
        // Other lines are skipped.
        if (std::sscanf(line.c_str(), "Korvo crash in frame %llu at cycle %d of 160256", &frame, &cycle) == 2)
            entries.emplace_back(frame, cycle);
    }
    return entries;
}

void MachineFixture::SetUp() {
    // The context as the program starts with it: a test before this one may
    // have left anything in it, even the mark of a running slice, which makes
    // cpuReset refuse and the outcome depend on the order of the tests.
    cpu = CpuContext{};
    cpu.savedCycles = -1;
    initMemoryBlock();
    buildIoPageTable(MachineModel::Stfm);
    installRegionLists();
    cpuBuildOpcodeTable();
    ASSERT_TRUE(setRamSize(1u << 20));
    ASSERT_EQ(loadTos(builtinRom(), builtinRomSize()).error, TosError::None);
    scheduler = {};
    rasterEvents.screenWrites = 0;
    resetRunCounts();
    setEmulationState(EmulationState::Running);
    // The cold reset comes after RAM size and ROM are set, so that it acts on the finished
    // machine.
    resetMachineCold();
    cpu.busErrorRequest = 0;
}

void MachineFixture::boot(const std::vector<uint8_t>& image) {
    // Needs SetUp to have run, as only the ROM is replaced here. A failed assertion leaves boot
    // but not the calling test.
    const TosLoadResult loaded = loadTos(image.data(), image.size());
    ASSERT_EQ(loaded.error, TosError::None) << tosErrorText(loaded);
    resetMachineCold();
    cpu.busErrorRequest = 0;
}

} // namespace korvo::test
