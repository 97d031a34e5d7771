// The emulator's MSA reader on files made by hand: stored and coded tracks,
// and every way a file can be malformed. Ferrule's reader (ferrule --list),
// code of its own, must read and refuse the same files.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "floppy/msa.h"
#include "tools/ferrule/msa_read.h"

namespace korvo::floppy {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the id and four big-endian words. The values go in unchecked, so the malformed rows can
// use it too: a last track of 256 becomes the bytes 1 and 0.
Bytes header(unsigned sectors, unsigned sidesLess1, unsigned first, unsigned last) {
    return {0x0E, 0x0F, uint8_t(sectors >> 8), uint8_t(sectors), uint8_t(sidesLess1 >> 8), uint8_t(sidesLess1),
            uint8_t(first >> 8), uint8_t(first), uint8_t(last >> 8), uint8_t(last)};
}

// The length in front counts the bytes in the file, not the bytes they code: a stored track of 512
// gives 2, 0, while a single four-byte run gives 0, 4.
void appendTrack(Bytes& file, const Bytes& data) {
    file.push_back(uint8_t(data.size() >> 8));
    file.push_back(uint8_t(data.size()));
    file.insert(file.end(), data.begin(), data.end());
}

// The values are fixed for each seed, so a failure repeats and a track in the wrong place shows:
// seed 1 starts with 7, seed 2 with 14.
Bytes pattern(size_t n, unsigned seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t((i * 131 + seed * 7) ^ (i >> 3));
    return b;
}

TEST(MsaDecode, ReadsStoredAndCodedTracksSideBySide) {
    // One sector a track, two sides, tracks 3 and 4.
    Bytes file = header(1, 1, 3, 4);
    const Bytes stored = pattern(512, 1);
    // A length equal to a whole track, here 512, means the bytes are taken unchanged; a shorter
    // one means they are codes.
    appendTrack(file, stored);  // track 3 side 0, as it is
    // Track 3 side 1, coded: 3 plain bytes, a run of 500 zeros, a lone
    // 0xE5 as a run of 1, a run of 0xE5s, and 5 plain bytes.
    appendTrack(file, {1, 2, 3, 0xE5, 0x00, 0x01, 0xF4, 0xE5, 0xE5, 0x00, 0x01, 0xE5, 0xE5, 0x00, 0x03, 9, 8, 7, 6, 5});
    appendTrack(file, {0xE5, 0x42, 0x02, 0x00});  // track 4 side 0: all 0x42
    const Bytes last = pattern(512, 2);
    appendTrack(file, last);

    MsaImage image;
    ASSERT_EQ(decodeMsa(file, image), "");
    EXPECT_EQ(image.sectorsPerTrack, 1u);
    EXPECT_EQ(image.sides, 2u);
    EXPECT_EQ(image.firstTrack, 3u);
    EXPECT_EQ(image.lastTrack, 4u);
    // 2 tracks of 2 sides at 512 bytes each make 2048, with the two sides of a track next to each
    // other. The size must hold before the slices below are taken.
    ASSERT_EQ(image.sectors.size(), 4u * 512);
    EXPECT_EQ(Bytes(image.sectors.begin(), image.sectors.begin() + 512), stored);
    // The codes give 3 + 500 + 1 + 3 + 5 = 512 bytes; the lone 0xE5 and the run of three come out
    // as four in a row.
    Bytes coded = {1, 2, 3};
    coded.insert(coded.end(), 500, 0);
    coded.insert(coded.end(), 4, 0xE5);
    coded.insert(coded.end(), {9, 8, 7, 6, 5});
    EXPECT_EQ(Bytes(image.sectors.begin() + 512, image.sectors.begin() + 1024), coded);
    EXPECT_EQ(Bytes(image.sectors.begin() + 1024, image.sectors.begin() + 1536), Bytes(512, 0x42));
    EXPECT_EQ(Bytes(image.sectors.begin() + 1536, image.sectors.end()), last);

    ferrule::MsaDisk disk;
    ASSERT_EQ(ferrule::readMsa(file, disk), "");
    EXPECT_EQ(disk.sectors, image.sectors);
    EXPECT_EQ(disk.sectorsPerTrack, 1u);
    EXPECT_EQ(disk.sides, 2u);
    EXPECT_EQ(disk.firstTrack, 3u);
    EXPECT_EQ(disk.lastTrack, 4u);
}

TEST(MsaDecode, RefusesMalformedFilesWithAReasonAndKeepsTheImage) {
    const Bytes track = pattern(512, 3);
    // One sector, one side and track 0 alone, so the given data has to fill exactly 512 bytes.
    const auto oneTrack = [&](Bytes data) {
        Bytes f = header(1, 0, 0, 0);
        appendTrack(f, data);
        return f;
    };
    // The header promises two tracks and the file ends exactly after the first; insideTrack below
    // ends one byte short within a track, which has a message of its own.
    Bytes twoTracksCut = header(1, 0, 0, 1);
    appendTrack(twoTracksCut, track);
    Bytes trailing = oneTrack(track);
    trailing.push_back(0);
    Bytes insideTrack = oneTrack(track);
    insideTrack.pop_back();
    Bytes tooLong = header(1, 0, 0, 0);
    appendTrack(tooLong, Bytes(513, 1));
    struct Row {
        const char* what;
        Bytes file;
        const char* reason;  // in the message
    };
    // A bad header must be refused for its values before the missing tracks are noticed. Among the
    // coded rows, 0x01FF gives 511 bytes, one too few, and a 7 with a run of 0x0200 gives 513, one
    // too many, whichever comes first.
    const Row rows[] = {
        {"empty", {}, "too short for an MSA header"},
        {"header cut", {0x0E, 0x0F, 0, 9, 0, 1, 0, 0, 0}, "too short for an MSA header"},
        {"other id", {0x0E, 0x0E, 0, 9, 0, 1, 0, 0, 0, 79}, "not an MSA image"},
        {"no sectors", header(0, 0, 0, 0), "0 sectors a track"},
        {"too many sectors", header(65, 0, 0, 0), "65 sectors a track"},
        {"three sides", header(9, 2, 0, 0), "3 sides"},
        {"first after last", header(9, 1, 5, 4), "tracks 5 to 4"},
        {"last track too far", header(9, 1, 0, 256), "tracks 0 to 256"},
        {"no tracks", header(1, 0, 0, 0), "cut short before track 0 side 0"},
        {"second track missing", twoTracksCut, "cut short before track 1 side 0"},
        {"cut inside a track", insideTrack, "cut short inside track 0 side 0"},
        {"longer than a track", tooLong, "513 bytes, more than a track of 512"},
        {"codes too few", oneTrack({0xE5, 0, 0x01, 0xFF}), "codes 511 bytes, a track holds 512"},
        {"run past the end", oneTrack({7, 0xE5, 0, 0x02, 0x00}), "codes more bytes than a track holds"},
        {"plain byte past the end", oneTrack({0xE5, 0, 0x02, 0x00, 7}), "codes more bytes than a track holds"},
        {"ends inside a run", oneTrack({0xE5, 0, 0x02}), "ends inside a run"},
        {"bytes after the last track", trailing, "1 bytes after its last track"},
    };
    for (const Row& r : rows) {
        MsaImage image;
        // No row's header holds 77, so a changed value shows that a refused file wrote to the
        // image. The sectors must stay empty too, even where the first track is whole and the
        // second is missing.
        image.sectorsPerTrack = 77;
        const std::string why = decodeMsa(r.file, image);
        EXPECT_NE(why.find(r.reason), std::string::npos) << r.what << ": " << why;
        EXPECT_EQ(image.sectorsPerTrack, 77u) << r.what;
        EXPECT_TRUE(image.sectors.empty()) << r.what;
        ferrule::MsaDisk disk;
        // The other reader need only give some reason; its wording is not compared.
        EXPECT_NE(ferrule::readMsa(r.file, disk), "") << r.what;
        EXPECT_TRUE(disk.sectors.empty()) << r.what;
    }
}

} // namespace
} // namespace korvo::floppy
