// Reading an MSA file back into its sectors, for ferrule --list. Ferrule
// shares no code with the emulator, whose reader (floppy/msa.h) reads the
// same files: the MSA fuzzer holds the two to the same answers.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ferrule {

// The geometry read: 1 or 2 sides, 1 to 64 sectors of 512 bytes a track,
// tracks 0 to 255.
constexpr unsigned kMsaMostSectorsPerTrack = 64;
constexpr unsigned kMsaMostTrack = 255;

struct MsaDisk {
    unsigned sectorsPerTrack = 0;
    unsigned sides = 0;  // 1 or 2
    unsigned firstTrack = 0, lastTrack = 0;
    // Tracks firstTrack to lastTrack, each side 0 then side 1, as
    // encodeMsa (msa_encode.h) takes them.
    std::vector<uint8_t> sectors;
};

// Reads an MSA file (the format of msa_encode.h). Returns "" and fills
// `disk`, or says in one line why the file is not one: a header of another
// kind or geometry, a track cut short, one that codes more or fewer bytes
// than it holds, or bytes after the last track. `disk` is then as it was.
std::string readMsa(std::span<const uint8_t> file, MsaDisk& disk);

} // namespace ferrule
