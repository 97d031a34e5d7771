// MSA, the ST's packed floppy image: a 10-byte header of big-endian words
// (0x0E0F, sectors a track, sides - 1, first track, last track), then every
// track of every side, side 0 first, as a big-endian length and its bytes.
// A track is run-length coded where that is shorter: a run is 0xE5, the
// byte, and a big-endian 16-bit count, and a data byte 0xE5 is always
// written as a run (of 1 or more). A track whose coded form is not shorter
// is stored as it is, with its full length.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ferrule {

constexpr unsigned kMsaMagic = 0x0E0F;   // the header's first word
constexpr size_t kMsaSectorBytes = 512;
constexpr uint8_t kMsaRunMark = 0xE5;

// Appends one track (length word and bytes) to `out`.
void appendMsaTrack(std::span<const uint8_t> track, std::vector<uint8_t>& out);

// The whole MSA file of a raw image laid out side by side, track by track
// (track 0 side 0, track 0 side 1, track 1 side 0, ...): `sectorsPerTrack`
// sectors of 512 bytes a track, `sides` of 1 or 2, tracks 0 up to the
// image's end.
std::vector<uint8_t> encodeMsa(std::span<const uint8_t> image, unsigned sectorsPerTrack, unsigned sides);

} // namespace ferrule
