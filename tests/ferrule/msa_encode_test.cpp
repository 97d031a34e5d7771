// Ferrule's MSA writer: the exact coding of runs and stored tracks, and a
// whole image read back by the emulator's own reader, a coding of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "floppy/msa.h"
#include "tests/support/noise.h"
#include "tools/ferrule/msa_encode.h"

namespace ferrule {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes coded(const Bytes& track) {
    Bytes out;
    appendMsaTrack(track, out);
    return out;
}

using korvo::test::noise;

// No mark byte and no two bytes alike in a row.
Bytes plainTrack() {
    Bytes t(512);
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = uint8_t(i % 200 + 1);
    return t;
}

TEST(MsaEncode, CodesRunsOfFiveOrMoreAndEveryMarkByte) {
    Bytes track(512, 0);
    track[0] = 0xE5;                                   // a lone mark: a run of 1
    std::fill(track.begin() + 1, track.begin() + 5, 7);  // 4 alike: plain
    std::fill(track.begin() + 5, track.begin() + 10, 8); // 5 alike: a run
    track[10] = 0x12;                                  // then 501 zeros
    const Bytes expected = {0x00, 0x11,                // 17 bytes follow
                            0xE5, 0xE5, 0x00, 0x01, 7, 7, 7, 7, 0xE5, 8, 0x00, 0x05, 0x12, 0xE5, 0x00, 0x01, 0xF5};
    EXPECT_EQ(coded(track), expected);
    EXPECT_EQ(coded(Bytes(5120, 0xE5)), (Bytes{0x00, 0x04, 0xE5, 0xE5, 0x14, 0x00}));
    // One byte shorter coded than stored: coded.
    Bytes almostPlain = plainTrack();
    std::fill(almostPlain.begin(), almostPlain.begin() + 5, 0);
    const Bytes out = coded(almostPlain);
    EXPECT_EQ(out.size(), 2u + 511);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{0x01, 0xFF, 0xE5, 0x00, 0x00, 0x05}));
}

TEST(MsaEncode, StoresATrackWhoseCodingIsNotShorter) {
    const Bytes cases[] = {
        noise(5120, 1),
        // Every other byte a mark: each codes to 4 bytes.
        [] {
            Bytes t(5120, 0);
            for (size_t i = 0; i < t.size(); i += 2)
                t[i] = 0xE5;
            return t;
        }(),
        // Nothing to code: coded, it is as long as it is.
        plainTrack(),
    };
    for (const Bytes& track : cases) {
        const Bytes out = coded(track);
        ASSERT_EQ(out.size(), 2 + track.size());
        EXPECT_EQ(out[0] << 8 | out[1], int(track.size()));
        EXPECT_EQ(Bytes(out.begin() + 2, out.end()), track);
    }
}

TEST(MsaEncode, AWholeImageReadsBackThroughTheEmulatorsReader) {
    // 2 sides, 81 tracks of 10 sectors: tracks of zeros, of noise, of
    // marks, of runs broken by marks, and of every byte value in turn.
    const size_t trackBytes = 10 * 512;
    Bytes image;
    for (unsigned t = 0; t < 162; ++t) {
        Bytes track(trackBytes, 0);
        switch (t % 5) {
        case 0: break;
        case 1: track = noise(trackBytes, t); break;
        case 2: std::fill(track.begin(), track.end(), 0xE5); break;
        case 3:
            for (size_t i = 0; i < trackBytes; ++i)
                track[i] = i % 37 == 0 ? 0xE5 : uint8_t(i / 37);
            break;
        case 4:
            for (size_t i = 0; i < trackBytes; ++i)
                track[i] = uint8_t(i);
            break;
        }
        image.insert(image.end(), track.begin(), track.end());
    }
    const Bytes msa = encodeMsa(image, 10, 2);
    EXPECT_EQ(Bytes(msa.begin(), msa.begin() + 10), (Bytes{0x0E, 0x0F, 0, 10, 0, 1, 0, 0, 0, 80}));
    korvo::floppy::MsaImage decoded;
    ASSERT_EQ(korvo::floppy::decodeMsa(msa, decoded), "");
    EXPECT_EQ(decoded.sectorsPerTrack, 10u);
    EXPECT_EQ(decoded.sides, 2u);
    EXPECT_EQ(decoded.firstTrack, 0u);
    EXPECT_EQ(decoded.lastTrack, 80u);
    EXPECT_TRUE(decoded.sectors == image);
    EXPECT_LT(msa.size(), image.size());
}

} // namespace
} // namespace ferrule
