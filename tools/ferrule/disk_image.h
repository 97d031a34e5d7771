// A floppy image file read back into its sectors, from either format
// Ferrule writes: MSA, or the plain sectors of an ST file.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ferrule {

enum class ImageFormat { Msa, St };

// The longest image file read: 32 MiB, which the 65,535 sectors a boot
// sector's 16-bit count gives fill, and more than any MSA file holds.
constexpr size_t kMostImageFileBytes = size_t(32) << 20;

// The format a file is in: what its name ends with (".msa" or ".st", in
// any case), and for any other name its first bytes (an MSA file begins
// with 0E 0F, which no boot sector the ST or DOS writes does: the ST's
// begins with a branch, DOS's with a jump).
ImageFormat formatOf(const std::string& name, std::span<const uint8_t> file);

struct DiskImage {
    ImageFormat format = ImageFormat::St;
    // The geometry the file gives: an MSA header's; 0s for an ST file,
    // whose geometry is only its boot sector's.
    unsigned sectorsPerTrack = 0, sides = 0, tracks = 0;
    std::vector<uint8_t> sectors;  // from track 0 side 0 on
};

// Reads an image file of the format given. Returns "" and fills `image`, or
// says in one line why the file is no image that can be read: an MSA file
// that cannot be read, or one that does not begin at track 0; an ST file
// that is empty, holds no whole number of sectors, or is longer than
// kMostImageFileBytes.
std::string readDiskImage(std::span<const uint8_t> file, ImageFormat format, DiskImage& image);

} // namespace ferrule
