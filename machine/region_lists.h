// The 68000 memory map of the machine: the supervisor and user region lists
// and the record bounds that change between slices (RAM size, ROM area,
// screen window).
//
// Every list holds RAM's direct record ahead of the ROM, cartridge and I/O
// records, then a host device's record, and ends with the terminator. The user set shares every list with
// the supervisor set except the word-read list, which begins with a record
// for 0x000000-0x00000F that answers with a bus error; the supervisor
// word-read list is the tail of that same array, so a patch reaches both.
// Both write lists begin with the screen window, whose callbacks log writes
// into screen memory; the ROM and cartridge are not in the write lists, so
// writes there raise bus errors.
#pragma once
#include <cstdint>

#include "cpu/context.h"

namespace korvo {

// The RAM sizes setRamSize accepts: the machine's 512 KB, 1 MB and 2 MB (the
// memory block holds more).
constexpr uint32_t kRamSizes[] = {512u << 10, 1u << 20, 2u << 20};

constexpr uint32_t kIoBase = 0xFF8000;
constexpr uint32_t kIoEnd = 0xFFFFFF;

// Fills the lists for the current RAM size, ROM area and screen window and
// installs them in the CPU context, with onResetInstruction as the reset hook.
void installRegionLists();

// The two sets installRegionLists installed.
const RegionLists& supervisorRegionLists();
const RegionLists& userRegionLists();

// Between slices only. Returns false, changing nothing, for a size that is
// not one of kRamSizes.
bool setRamSize(uint32_t bytes);
// The RAM size in bytes.
uint32_t ramSize();

// Maps the ROM area at base for the given length (between slices).
void mapRomArea(uint32_t base, uint32_t bytes);
// The ROM area's base address and length in bytes.
uint32_t romBase();
uint32_t romAreaLength();

// Moves the screen window to the 64 KB from videoBase AND 0x3FFFFF, clipped
// to RAM; a window wholly outside RAM matches nothing.
void setScreenWindow(uint32_t videoBase);
// The window's record in the word-write list (the byte-write list holds one
// with the same bounds).
const DataRegion& screenWindow();

// A device of the host's own, such as a tool's console port: one callback
// record from low to high (inclusive) at the end of every data list, after
// RAM, the ROM, the cartridge and the I/O area, so that it answers only
// where they do not. Unmapped (matching nothing) until mapHostDevice;
// installRegionLists keeps it. Between slices.
struct HostDevice {
    uint32_t low;
    uint32_t high;
    RegionReadHandler readByte;
    RegionReadHandler readWord;
    RegionWriteHandler writeByte;
    RegionWriteHandler writeWord;
};
void mapHostDevice(const HostDevice& device);
void unmapHostDevice();

// The callback of the user word-read record over the first 16 bytes.
uint32_t busErrorRegion(uint32_t address, const DataRegion* region, int32_t cycleTime);

} // namespace korvo
