/*
 * Reads and writes the little-endian parameter fields of a FAT boot sector, together with a 24-bit
 * serial at offset 8. The spans are indexed without bounds checks, so a caller passes at least a
 * whole sector to the writer and to the sum. serialFor hashes an image as if its serial bytes were
 * zero, so storing a serial there does not alter the hash.
 */
#include "tools/ferrule/boot_sector.h"

#include <algorithm>
#include <cstring>

#include "tools/ferrule/disk_layout.h"

namespace ferrule {
namespace {

constexpr unsigned kSerialOffset = 8;
constexpr unsigned kSerialBytes = 3;

void putLittle16(std::span<uint8_t> s, unsigned at, unsigned value) {
    s[at] = uint8_t(value);
    s[at + 1] = uint8_t(value >> 8);
}

unsigned little16(std::span<const uint8_t> s, unsigned at) { return s[at] | unsigned(s[at + 1]) << 8; }

} // namespace

BootParameters readBootParameters(std::span<const uint8_t> s) {
    BootParameters p;
    p.bytesPerSector = little16(s, 0x0B);
    p.sectorsPerCluster = s[0x0D];
    p.reservedSectors = little16(s, 0x0E);
    p.fats = s[0x10];
    p.rootEntries = little16(s, 0x11);
    p.sectors = little16(s, 0x13);
    // A zero 16-bit count means the total is in the 32-bit field at 0x20, low half first: halves
    // 0x0000 and 0x0001 give 65536 sectors.
    if (p.sectors == 0)
        p.sectors = little16(s, 0x20) | uint32_t(little16(s, 0x22)) << 16;
    p.mediaByte = s[0x15];
    p.sectorsPerFat = little16(s, 0x16);
    p.sectorsPerTrack = little16(s, 0x18);
    p.sides = little16(s, 0x1A);
    for (unsigned i = 0; i < kSerialBytes; ++i)
        p.serial |= uint32_t(s[kSerialOffset + i]) << (8 * i);
    return p;
}

void writeBootSector(std::span<uint8_t> s, uint32_t serial) {
    std::fill(s.begin(), s.begin() + kBytesPerSector, uint8_t(0));
    // The displacement counts from the byte after this two-byte opcode, so 2 + 0x38 lands at 0x3A,
    // beyond the fields written below.
    s[0] = 0x60;  // BRA.S *+0x3A
    s[1] = 0x38;
    std::memcpy(&s[2], "FERRUL", 6);
    for (unsigned i = 0; i < kSerialBytes; ++i)
        s[kSerialOffset + i] = uint8_t(serial >> (8 * i));
    putLittle16(s, 0x0B, kBytesPerSector);
    s[0x0D] = kSectorsPerCluster;
    putLittle16(s, 0x0E, kReservedSectors);
    s[0x10] = kFats;
    putLittle16(s, 0x11, kRootEntries);
    putLittle16(s, 0x13, kSectors);
    s[0x15] = kMediaByte;
    putLittle16(s, 0x16, kSectorsPerFat);
    putLittle16(s, 0x18, kSectorsPerTrack);
    putLittle16(s, 0x1A, kSides);
    putLittle16(s, 0x1C, 0);  // hidden sectors
    // Runs after every field is in place, since each adds to the sum. The last byte is still zero
    // from the fill and is the low half of a word, so setting it to 1 raises the sum by one and
    // off the executable value.
    if (bootSectorSum(s) == kExecutableBootSum)
        s[kBytesPerSector - 1] = 1;
}

uint16_t bootSectorSum(std::span<const uint8_t> s) {
    unsigned sum = 0;
    for (unsigned i = 0; i < kBytesPerSector; i += 2)
        sum += unsigned(s[i]) << 8 | s[i + 1];
    return uint16_t(sum);
}

uint32_t serialFor(std::span<const uint8_t> image) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < image.size(); ++i) {
        const bool serialByte = i >= kSerialOffset && i < kSerialOffset + kSerialBytes;
        h = (h ^ (serialByte ? 0 : image[i])) * 16777619u;
    }
    // The shift binds tighter than the XOR, folding the top byte into the lowest before the cut to
    // 24 bits: 0xAB000001 becomes 0x0000AA.
    return (h ^ h >> 24) & 0xFFFFFF;
}

} // namespace ferrule
