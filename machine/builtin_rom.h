// KorvoDefault.ROM, the ROM built from machine/rom/korvo_default.s and
// embedded in the program, and the counters it keeps in RAM.
#pragma once
#include <cstddef>
#include <cstdint>

namespace korvo {

constexpr const char* kBuiltinRomName = "KorvoDefault.ROM";

// The ROM image (big-endian bytes, as a TOS file holds them) and its size
// in bytes: load it with loadTos.
const uint8_t* builtinRom();
size_t builtinRomSize();

// Addresses of the ROM's counters (the same as in its source).
constexpr uint32_t kRomVblCount = 0x000800;
constexpr uint32_t kRomHblCount = 0x000804;
constexpr uint32_t kRomLoopCount = 0x000808;
constexpr uint32_t kRomFault = 0x00080C;

// The counters, read from RAM.
struct BuiltinRomReport {
    uint32_t vblCount;
    uint32_t hblCount;
    uint32_t loopCount;
    uint8_t fault; // vector of an unexpected exception, 0 for none
};

// Reads the counters the built-in ROM keeps in RAM (meaningful while it runs).
BuiltinRomReport readBuiltinRomReport();

} // namespace korvo
