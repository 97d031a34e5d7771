// The machine memory block: 4 MB of RAM, the 256 KB ROM area and the 128 KB
// cartridge area, each held in the core's word-swapped layout (the 68000
// word at address a is a host uint16 at host position a; the byte at a lies
// at position a XOR 1) and each followed by the core's guard strip of 0xFF
// bytes, so that an instruction stream running off the end of any area
// stays inside host memory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cpu/cpu.h"

namespace korvo {

constexpr uint32_t kRamBytes = 4u << 20;
constexpr uint32_t kRomAreaBytes = 256u << 10;
constexpr uint32_t kCartridgeBase = 0xFA0000;
constexpr uint32_t kCartridgeBytes = 128u << 10;

// All of the machine's memory, each area in the word-swapped layout and
// followed by its guard strip.
struct alignas(64) MemoryBlock {
    uint8_t ram[kRamBytes];
    uint8_t ramGuard[kGuardBytes];
    uint8_t rom[kRomAreaBytes];
    uint8_t romGuard[kGuardBytes];
    uint8_t cartridge[kCartridgeBytes];
    uint8_t cartridgeGuard[kGuardBytes];
};

// The one memory block: the region lists map it (machine/region_lists.h).
extern MemoryBlock memoryBlock;

// Fills the guard strips, the ROM area and the cartridge area with 0xFF and
// clears RAM.
void initMemoryBlock();

// Copies big-endian 68000 bytes into word-swapped host memory; an odd last
// byte gets 0xFF as its partner.
void copyToSwapped(uint8_t* dest, const uint8_t* source, size_t count);

// Bytes, words and longs of RAM by 68000 address, as the 68000 sees them
// (the address must lie in the block; words and longs at even addresses).
inline uint8_t ramByte(uint32_t address) { return memoryBlock.ram[address ^ 1]; }
inline void setRamByte(uint32_t address, uint8_t value) { memoryBlock.ram[address ^ 1] = value; }
uint16_t ramWord(uint32_t address);
void setRamWord(uint32_t address, uint16_t value);
uint32_t ramLong(uint32_t address);

} // namespace korvo
