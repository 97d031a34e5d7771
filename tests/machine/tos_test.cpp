// The TOS loader: which images it takes, where it maps them, and what it
// says about the ones it refuses.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "cpu/cpu.h"
#include "machine/builtin_rom.h"
#include "machine/memory.h"
#include "machine/region_lists.h"
#include "machine/tos.h"
#include "tests/support/machine_fixture.h"

namespace korvo::test {
namespace {

// Feeds hand-built images to loadTos and unreadable paths to loadTosFile, then compares the error
// code, the message or the words mapped afterwards. GoogleTest builds a new fixture for each test,
// while the loads inside one test follow each other on the same machine.
class Tos : public MachineFixture {};

// Cuts or pads the by-value copy, so the caller's image stays as it was. The header survives
// padding, which lets a row vary the length alone.
std::vector<uint8_t> sized(std::vector<uint8_t> image, size_t size) {
    image.resize(size, 0x4E);
    return image;
}

TEST_F(Tos, HeaderChecks) {
    const auto good = makeImage({0x4E71, 0x4E71});
    auto noBranch = good;
    // Spoils only the high byte of the opening word; base and reset address stay as in the good
    // image, so the branch check is the one that must refuse it.
    noBranch[0] = 0x4E;
    // Both bad bases keep the reset address 0x30 bytes above them, inside the image, so only the
    // base is at fault.
    auto badBase = makeImage({0x4E71}, 0x123456, 0x123486);
    auto oddBase = makeImage({0x4E71}, 0xFC0001, 0xFC0031);
    struct Row { const char* what; std::vector<uint8_t> image; TosError error; const char* text; };
    // The limits are inclusive: 0x30000 is 196608 bytes and 0x40000 is 262144, and two bytes more
    // is refused. A one-word image is 0x32 bytes long, so kTestCode + 2 is the first address past
    // its end. An odd reset PC still loads.
    const Row rows[] = {
        {"empty", {}, TosError::TooShort, "too short for a TOS image: 0 bytes"},
        {"header cut", sized(good, kTosHeaderBytes - 1), TosError::TooShort, "47 bytes"},
        {"no branch", noBranch, TosError::NoBranch, "not a TOS image: it does not begin with a branch"},
        {"other base", badBase, TosError::BadBase, "base address 0x123456"},
        {"odd base", oddBase, TosError::BadBase, "0xFC0001"},
        {"192 KB + 2 at 0xFC0000", sized(good, 0x30002), TosError::TooLong, "at 0xFC0000: more than 196608"},
        {"256 KB + 2 at 0xE00000", sized(makeImage({0x4E71}, 0xE00000, 0xE00030), 0x40002), TosError::TooLong,
         "more than 262144"},
        {"reset past the end", makeImage({0x4E71}, kTestRomBase, kTestCode + 2), TosError::ResetOutside,
         "reset address lies outside"},
        {"reset below the base", makeImage({0x4E71}, kTestRomBase, kTestRomBase - 2), TosError::ResetOutside, ""},
        {"192 KB at 0xFC0000", sized(good, 0x30000), TosError::None, "loaded"},
        {"256 KB at 0xE00000", sized(makeImage({0x4E71}, 0xE00000, 0xE00030), 0x40000), TosError::None, ""},
        {"odd reset PC", makeImage({0x4E71}, kTestRomBase, kTestCode + 1), TosError::None, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const TosLoadResult r = loadTos(row.image.data(), row.image.size());
        EXPECT_EQ(r.error, row.error);
        // An empty expected text is found in any string, so those rows check the error code alone.
        EXPECT_NE(tosErrorText(r).find(row.text), std::string::npos) << tosErrorText(r);
    }
}

TEST_F(Tos, ARefusedImageChangesNothingAndATakenOneFillsTheRestOfTheAreaWithOnes) {
    const std::vector<uint8_t> refused = makeImage({0x4E71}, 0x100000, 0x100030);
    ASSERT_NE(loadTos(refused.data(), refused.size()).error, TosError::None);
    EXPECT_EQ(romBase(), kTestRomBase);
    EXPECT_EQ(peekWord(kTestRomBase), 0x602E);  // still the built-in ROM

    std::vector<uint8_t> image = makeImage({0x1234, 0x5678}, 0xE00000, 0xE00030);
    // The image is now 0x35 bytes, so its last byte sits at 0xE00034 and the low half of that word
    // comes from the 0xFF fill.
    image.push_back(0xAB);  // an odd length
    ASSERT_EQ(loadTos(image.data(), image.size()).error, TosError::None);
    EXPECT_EQ(romBase(), 0xE00000u);
    EXPECT_EQ(romAreaLength(), kRomAreaBytes);
    EXPECT_EQ(peekWord(0xE00030), 0x1234);
    EXPECT_EQ(peekWord(0xE00032), 0x5678);
    EXPECT_EQ(peekWord(0xE00034), 0xABFF);
    EXPECT_EQ(peekWord(0xE00036), 0xFFFF);
    // The last word of the 256 KB area: 0xE00000 + 0x40000 - 2.
    EXPECT_EQ(peekWord(0xE3FFFE), 0xFFFF);
    EXPECT_EQ(peekWord(kTestRomBase) & 0xFFFF, 0xFFFFu);  // nothing is mapped at the old base
}

TEST_F(Tos, FilesThatCannotBeReadAreReportedWithTheSystemsReason) {
    const std::string dir = ::testing::TempDir();
    struct Row { std::string path; TosError error; int osError; const char* text; };
    // Linux lets a directory be opened for reading and fails the read itself, hence CannotRead
    // with EISDIR.
    const Row rows[] = {
        {dir + "korvo-no-such-image.rom", TosError::CannotOpen, ENOENT, "cannot open the image"},
        {dir, TosError::CannotRead, EISDIR, "cannot read the image"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const TosLoadResult r = loadTosFile(row.path);
        EXPECT_EQ(r.error, row.error);
        EXPECT_EQ(r.osError, row.osError);
        EXPECT_NE(tosErrorText(r).find(row.text), std::string::npos);
    }
}

TEST_F(Tos, TheBuiltInRomIsTosLike) {
    const uint8_t* rom = builtinRom();
    ASSERT_GE(builtinRomSize(), kTosHeaderBytes);
    EXPECT_EQ(rom[0], 0x60);
    // The short branch counts from the address after its own word: 2 + 0x2E = 0x30.
    EXPECT_EQ(rom[1], 0x2E);  // branches over the 0x30-byte header
    const TosLoadResult r = loadTos(rom, builtinRomSize());
    EXPECT_EQ(r.error, TosError::None);
    EXPECT_EQ(r.base, 0xFC0000u);
}

} // namespace
} // namespace korvo::test
