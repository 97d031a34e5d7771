// The boot sector, FAT packing and DOS time stamps of the disk Ferrule
// builds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tools/ferrule/boot_sector.h"
#include "tools/ferrule/dir_entry.h"
#include "tools/ferrule/disk_layout.h"
#include "tools/ferrule/fat12.h"

namespace ferrule {
namespace {

// The block's numbers are stored low byte first: bytes 54 06 read as 0x0654, which is 1,620. Reads
// at + 1 too, so `at` must not be the last byte.
unsigned little16(const std::vector<uint8_t>& s, size_t at) { return s[at] | unsigned(s[at + 1]) << 8; }

TEST(BootSector, HoldsTheParameterBlockOfThisDisk) {
    // Filled with 0xAA so that a byte the writer skips shows up; the loop at the end needs zeros
    // from 0x1E on, not leftovers.
    std::vector<uint8_t> s(512, 0xAA);
    writeBootSector(s, 0x123456);
    EXPECT_EQ(s[0], 0x60);  // BRA.S
    // A short branch counts from the byte after itself: 2 + 0x38 lands at 0x3A, past the parameter
    // block.
    EXPECT_EQ(s[1], 0x38);
    EXPECT_EQ(std::string(s.begin() + 2, s.begin() + 8), "FERRUL");
    EXPECT_EQ(s[8], 0x56);
    EXPECT_EQ(s[9], 0x34);
    EXPECT_EQ(s[10], 0x12);
    EXPECT_EQ(little16(s, 0x0B), 512u);   // bytes a sector
    EXPECT_EQ(s[0x0D], 2);                // sectors a cluster
    EXPECT_EQ(little16(s, 0x0E), 1u);     // reserved sectors
    EXPECT_EQ(s[0x10], 2);                // FATs
    EXPECT_EQ(little16(s, 0x11), 112u);   // root entries
    EXPECT_EQ(little16(s, 0x13), 1620u);  // sectors
    EXPECT_EQ(s[0x15], 0xF9);             // media byte
    EXPECT_EQ(little16(s, 0x16), 3u);     // sectors a FAT
    EXPECT_EQ(little16(s, 0x18), 10u);    // sectors a track
    EXPECT_EQ(little16(s, 0x1A), 2u);     // sides
    EXPECT_EQ(little16(s, 0x1C), 0u);     // hidden sectors
    for (size_t i = 0x1E; i < 512; ++i)
        EXPECT_EQ(s[i], 0) << i;
}

TEST(BootSector, NeverSumsToTheExecutableMark) {
    // The serial whose bytes 8-9 bring the sum to 0x1234, and its
    // neighbours.
    std::vector<uint8_t> s(512);
    writeBootSector(s, 0);
    // What the sum of big-endian words falls short of the mark with serial 0. Shifted left by 8,
    // its low byte lands at offset 9 and its high byte at 10, so the serial adds just `lack` to
    // the sum.
    const unsigned lack = (kExecutableBootSum - bootSectorSum(s)) & 0xFFFF;
    // The third serial leaves the sum one short of the mark, so a correction applied when none is
    // needed, or left in byte 511 from an earlier pass over the same buffer, would bring it to
    // 0x1234.
    for (uint32_t serial : {lack << 8, (lack << 8) | 0x01, ((lack - 1) & 0xFFFF) << 8, 0xFFFFFFu, 0u}) {
        writeBootSector(s, serial);
        EXPECT_NE(bootSectorSum(s), kExecutableBootSum) << std::hex << serial;
        // The mark has to be avoided without altering the serial that was asked for.
        EXPECT_EQ(s[8] | s[9] << 8 | s[10] << 16, int(serial & 0xFFFFFF)) << std::hex << serial;
    }
    writeBootSector(s, lack << 8);
    EXPECT_EQ(s[511], 1);  // the one byte moved
}

TEST(BootSector, SerialFollowsTheContentsNotTheSerialBytes) {
    std::vector<uint8_t> image(kImageBytes, 0);
    writeBootSector(image, 0);
    const uint32_t serial = serialFor(image);
    EXPECT_LE(serial, 0xFFFFFFu);
    writeBootSector(image, serial);
    // Were the serial's own bytes counted, writing it would change the result and the same disk
    // would give another serial.
    EXPECT_EQ(serialFor(image), serial);
    image[kImageBytes - 1] = 1;
    EXPECT_NE(serialFor(image), serial);
}

TEST(Fat12, PacksTwoEntriesInThreeBytesWithoutDisturbingTheNeighbours) {
    std::vector<uint8_t> fat(kSectorsPerFat * kBytesPerSector, 0);
    writeFatHead(fat, 0xF9);
    EXPECT_EQ(fat[0], 0xF9);
    EXPECT_EQ(fat[1], 0xFF);
    EXPECT_EQ(fat[2], 0xFF);
    // The product's top 12 bits scatter over 0 to 0xFFF (cluster 2 gets 0x3C6). Reading back
    // starts after the last write, so an entry damaged by its neighbour's write is caught.
    for (unsigned c = 2; c < 2 + kClusters; ++c)
        setFatEntry(fat, c, (c * 2654435761u) >> 20);
    for (unsigned c = 2; c < 2 + kClusters; ++c)
        EXPECT_EQ(fatEntry(fat, c), ((c * 2654435761u) >> 20) & 0xFFF) << c;
    EXPECT_EQ(fatEntry(fat, 0), 0xFF9u);
    EXPECT_EQ(fatEntry(fat, 1), 0xFFFu);

    std::vector<uint8_t> chained(fat.size(), 0);
    // Three clusters from 2 on. Entry 5 shares a byte with entry 4, so it is checked to be still
    // free.
    chainClusters(chained, 2, 3);
    EXPECT_EQ(chained[3], 0x03);  // 2 -> 3, 3 -> 4: bytes 03 40 00
    EXPECT_EQ(chained[4], 0x40);
    EXPECT_EQ(chained[5], 0x00);
    EXPECT_EQ(fatEntry(chained, 4), kEndOfChain);
    EXPECT_EQ(fatEntry(chained, 5), 0u);
}

// Runs with TZ set, and restores it.
class WithZone {
public:
    // The old value is copied because setenv may invalidate getenv's pointer, and `had` tells an
    // unset TZ from an empty one. tzset makes the C library take up the change.
    explicit WithZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            saved = old, had = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~WithZone() {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string saved;
    bool had = false;
};

TEST(DosStamp, IsLocalTimeInTwoSecondStepsWithinFatsYears) {
    const time_t moment = 981173107;  // 2001-02-03 04:05:07 UTC
    {
        WithZone utc("UTC0");
        const DosStamp s = dosStamp(moment);
        EXPECT_EQ(s.date, (21 << 9) | (2 << 5) | 3);
        EXPECT_EQ(s.time, (4 << 11) | (5 << 5) | 3);  // 07 s rounds down to 06
        EXPECT_FALSE(s.clamped);
    }
    {
        // POSIX zones count westward, so -9 lies east: 04:05 becomes 13:05 on the same day.
        WithZone east("XST-9");  // 9 hours east of UTC
        const DosStamp s = dosStamp(moment);
        EXPECT_EQ(s.date, (21 << 9) | (2 << 5) | 3);
        EXPECT_EQ(s.time, (13 << 11) | (5 << 5) | 3);
    }
    WithZone utc("UTC0");
    EXPECT_EQ(dosStamp(315532800).date, (0 << 9) | (1 << 5) | 1);  // 1980-01-01 00:00:00
    EXPECT_FALSE(dosStamp(315532800).clamped);
    const DosStamp before = dosStamp(315532799);
    EXPECT_TRUE(before.clamped);
    EXPECT_EQ(before.date, (1 << 5) | 1);
    EXPECT_EQ(before.time, 0);
    // Past 32 bits, so time_t must be wider. The stamp stops at 2107-12-31 23:59:58: year 127 from
    // 1980, seconds 29 * 2.
    const DosStamp after = dosStamp(4354819200);  // 2108-01-01
    EXPECT_TRUE(after.clamped);
    EXPECT_EQ(after.date, (127 << 9) | (12 << 5) | 31);
    EXPECT_EQ(after.time, (23 << 11) | (59 << 5) | 29);
    EXPECT_FALSE(dosStamp(4354819199).clamped);  // 2107-12-31 23:59:59
    EXPECT_TRUE(dosStamp(-1).clamped);
}

} // namespace
} // namespace ferrule
