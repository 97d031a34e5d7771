// Fuzzes the emulator's MSA reader with whole files, and Ferrule's, which
// reads the same files with code of its own (for ferrule --list): the two
// must take and refuse the same files and read the same sectors. A file
// they accept is checked against its header and written again by
// Ferrule's writer, a coding of its own: read back, that gives the same
// sectors.
#include <cstdint>
#include <span>
#include <vector>

#include "floppy/msa.h"
#include "fuzz/fuzz_input.h"
#include "tools/ferrule/msa_encode.h"
#include "tools/ferrule/msa_read.h"

using namespace korvo::floppy;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    MsaImage image;
    ferrule::MsaDisk disk;
    const bool read = decodeMsa(file, image).empty();
    const std::string why = ferrule::readMsa(file, disk);
    REQUIRE(read == why.empty());
    if (!read) {
        REQUIRE(image.sectors.empty() && disk.sectors.empty());
        REQUIRE(!why.empty() && why.find('\n') == std::string::npos);
        return 0;
    }
    REQUIRE(disk.sectors == image.sectors);
    REQUIRE(disk.sectorsPerTrack == image.sectorsPerTrack && disk.sides == image.sides);
    REQUIRE(disk.firstTrack == image.firstTrack && disk.lastTrack == image.lastTrack);
    REQUIRE(image.sides == 1 || image.sides == 2, image.sides);
    REQUIRE(image.sectorsPerTrack >= 1 && image.sectorsPerTrack <= kMsaMostSectorsPerTrack, image.sectorsPerTrack);
    REQUIRE(image.firstTrack <= image.lastTrack && image.lastTrack <= kMsaMostTrack, image.firstTrack, image.lastTrack);
    const size_t trackBytes = size_t(image.sectorsPerTrack) * 512;
    const size_t tracks = size_t(image.lastTrack - image.firstTrack + 1) * image.sides;
    REQUIRE(image.sectors.size() == tracks * trackBytes, image.sectors.size(), tracks);
    // Every track takes at least its length word, and at most its bytes.
    REQUIRE(size >= 10 + 2 * tracks && size <= 10 + tracks * (2 + trackBytes), size, tracks);

    const std::vector<uint8_t> again = ferrule::encodeMsa(image.sectors, image.sectorsPerTrack, image.sides);
    REQUIRE(again.size() <= 10 + tracks * (2 + trackBytes), again.size());
    MsaImage reread;
    REQUIRE(decodeMsa(again, reread).empty());
    REQUIRE(reread.sectors == image.sectors);
    REQUIRE(reread.sectorsPerTrack == image.sectorsPerTrack && reread.sides == image.sides);
    REQUIRE(reread.firstTrack == 0 && reread.lastTrack == image.lastTrack - image.firstTrack, reread.lastTrack);
    return 0;
}
