// The machine as korvo starts it (STFM, 1 MB of RAM, the built-in ROM, cold
// reset), with helpers to build small TOS-like images around hand-assembled
// code and to run them.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvo::test {

constexpr uint32_t kTestRomBase = 0xFC0000;
constexpr uint32_t kTestCode = kTestRomBase + 0x30;
// The stack of the images below: the first long of a TOS image is the
// initial SSP; 0x6000 is a branch, so the header stays TOS-like.
constexpr uint32_t kTestStack = 0x8000;

// A TOS-like image: header (branch, version, reset PC, base), then the code
// words at offset 0x30.
std::vector<uint8_t> makeImage(const std::vector<uint16_t>& code, uint32_t base = kTestRomBase,
                               uint32_t resetPC = kTestCode);

// Sets a long in RAM (68000 order).
void setRamLong(uint32_t address, uint32_t value);

// The frame and cycle of each crash entry in `text` (a crash log, or what
// --debug-run wrote on standard error), in their order.
std::vector<std::pair<uint64_t, int>> crashLogEntries(const std::string& text);

class MachineFixture : public ::testing::Test {
protected:
    void SetUp() override;
    // Loads an image and resets the machine cold.
    void boot(const std::vector<uint8_t>& image);
};

} // namespace korvo::test
