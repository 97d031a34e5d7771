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

// The sum of a sector's 256 big-endian words, modulo 65,536.
uint16_t bootSectorSum(std::span<const uint8_t> sector);

// A serial number from the image's contents (the serial bytes taken as
// zero): the same tree with the same times makes the same image, and
// different contents make, all but surely, different serials, which the
// ST's BIOS takes as a disk change. 24 bits of a 32-bit FNV-1a hash.
uint32_t serialFor(std::span<const uint8_t> image);

} // namespace ferrule
