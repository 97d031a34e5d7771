// Reading MSA floppy images.
//
// An MSA file is a 10-byte header of big-endian words (0x0E0F, sectors a
// track, sides - 1, first track, last track) and then, for every track from
// the first to the last and every side, side 0 first, a big-endian length
// and the track's bytes. A length of sectors x 512 means the track is
// stored as it is; a shorter one means it is run-length coded: 0xE5, a
// byte and a big-endian 16-bit count stand for the byte repeated, and any
// other byte for itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvo::floppy {

// The largest geometry read: 1 to 2 sides, 1 to 64 sectors a track of 512
// bytes, tracks 0 to 255.
constexpr unsigned kMsaMostSectorsPerTrack = 64;
constexpr unsigned kMsaMostTrack = 255;

struct MsaImage {
    unsigned sectorsPerTrack = 0;
    unsigned sides = 0;          // 1 or 2
    unsigned firstTrack = 0;
    unsigned lastTrack = 0;
    // The sectors of tracks firstTrack to lastTrack, side by side: track
    // firstTrack side 0, then side 1, then the next track.
    std::vector<uint8_t> sectors;
};

// Decodes an MSA file. Returns "" and fills `image`, or a one-line reason
// the file is not a readable MSA image (the header, a track that is cut
// short, codes more or fewer bytes than a track holds, or bytes after the
// last track); `image` is then left as it was.
std::string decodeMsa(std::span<const uint8_t> file, MsaImage& image);

} // namespace korvo::floppy
