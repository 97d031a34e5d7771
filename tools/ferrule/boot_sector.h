// The boot sector: what the ST's BIOS and DOS read from sector 0.
#pragma once
#include <cstdint>
#include <span>

namespace ferrule {

// The word sum at which the ST's BIOS runs a boot sector as code.
constexpr uint16_t kExecutableBootSum = 0x1234;

// Writes sector 0 of the image: a BRA.S word (0x6038, over the parameter
// block to where boot code conventionally begins), the OEM bytes "FERRUL",
// the 24-bit serial number (offsets 8-10, low byte first like the
// parameter block's numbers), the little-endian parameter block for the disk of disk_layout.h at
// 0x0B, and zeros after it. The last word is 0, or 1 where 0 would make the
// sector's 256 big-endian words sum to kExecutableBootSum: the sector is
// never run.
void writeBootSector(std::span<uint8_t> sector, uint32_t serial);

// What a boot sector says of its disk: the parameter block at 0x0B, the
// numbers little-endian as DOS and the ST read them, and the ST's serial.
struct BootParameters {
    unsigned bytesPerSector = 0;
    unsigned sectorsPerCluster = 0;
    unsigned reservedSectors = 0;  // from the disk's start, the boot sector one of them
    unsigned fats = 0;
    unsigned rootEntries = 0;
    uint32_t sectors = 0;  // the 16-bit count at 0x13, or where it is 0 the 32-bit one at 0x20
    unsigned mediaByte = 0;
    unsigned sectorsPerFat = 0;
    unsigned sectorsPerTrack = 0;
    unsigned sides = 0;
    uint32_t serial = 0;  // offsets 8-10, low byte first
};

// Reads the parameter block of a boot sector (512 bytes), checking nothing.
BootParameters readBootParameters(std::span<const uint8_t> sector);

// The sum of a sector's 256 big-endian words, modulo 65,536.
uint16_t bootSectorSum(std::span<const uint8_t> sector);

// A serial number from the image's contents (the serial bytes taken as
// zero): the same tree with the same times makes the same image, and
// different contents make, all but surely, different serials, which the
// ST's BIOS takes as a disk change. 24 bits of a 32-bit FNV-1a hash.
uint32_t serialFor(std::span<const uint8_t> image);

} // namespace ferrule
