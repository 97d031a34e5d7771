// The office workload, the benchmark's second program: built for the 68000
// with the project, each pass ends with the checksum that the same C gives
// on the host, on flat and on the machine's region lists; and the exact
// instructions and cycles of the image that this project's cross compiler
// builds, stepped and counted through the instruction observer.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/bench/workload.h"

// tools/bench/office/office.c, built for the host.
uint32_t office_pass();

namespace korvo::test {
namespace {

using workload::End;
using workload::Lists;
using workload::Mode;

constexpr Lists kBothLists[] = {Lists::Flat, Lists::Machine};

// A run of that many passes on those lists, stepped, counted or timed.
workload::RunOptions options(uint32_t passes, Lists lists, Mode mode) {
    return {.passes = passes, .lists = lists, .mode = mode};
}

// The image that gcc-m68k-linux-gnu 12.2 (Debian 12) builds, by its FNV-1a
// hash, and its counts: one pass with start-up through the final STOP, and
// every later pass. Another compiler builds other code: its counts differ
// and are not checked, its checksum must not.
constexpr uint64_t kImageHash = 0x74882ACFE8EB1A48;
constexpr uint64_t kOnePassInstructions = 1247540;
constexpr uint64_t kOnePassCycles = 13584128;
constexpr uint64_t kPassInstructions = 1237189;
constexpr uint64_t kPassCycles = 13459916;

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xCBF29CE484222325;
    for (uint8_t b : bytes)
        h = (h ^ b) * 0x100000001B3;
    return h;
}

TEST(OfficeOnTheHost, EveryPassGivesTheRecordedChecksum) {
    EXPECT_EQ(office_pass(), workload::kOfficeChecksum);
    EXPECT_EQ(office_pass(), workload::kOfficeChecksum);
}

class OfficeWorkload : public ::testing::TestWithParam<Lists> {
protected:
    void SetUp() override { ASSERT_EQ(workload::checkImage(image), ""); }
    const std::vector<uint8_t> image = workload::officeImage();
};

TEST_P(OfficeWorkload, EveryPassGivesTheHostsChecksum) {
    const workload::RunOptions o = options(2, GetParam(), Mode::Timed);
    const workload::Run r = workload::run(image, o);
    ASSERT_EQ(r.end, End::Finished) << workload::describe(r, o);
    EXPECT_EQ(r.passesDone, 2u);
    EXPECT_EQ(r.checksum, office_pass());
}

TEST_P(OfficeWorkload, ExactCountsOfTheImageThisCompilerBuilds) {
    if (fnv1a(image) != kImageHash)
        GTEST_SKIP() << "the office image was built by another compiler than the one its counts were recorded for";
    const workload::RunOptions o = options(2, GetParam(), Mode::Stepped);
    const workload::Run stepped = workload::run(image, o);
    ASSERT_EQ(stepped.end, End::Finished) << workload::describe(stepped, o);
    EXPECT_EQ(stepped.checksum, workload::kOfficeChecksum);
    EXPECT_EQ(stepped.passInstructions, kPassInstructions);
    EXPECT_EQ(stepped.passCycles, kPassCycles);
    EXPECT_EQ(stepped.instructions, kOnePassInstructions + kPassInstructions);
    EXPECT_EQ(stepped.cycles, kOnePassCycles + kPassCycles);

    const workload::Run counted = workload::run(image, options(1, GetParam(), Mode::Counted));
    ASSERT_EQ(counted.end, End::Finished) << workload::describe(counted, o);
    EXPECT_EQ(counted.instructions, kOnePassInstructions);
    EXPECT_EQ(counted.cycles, kOnePassCycles);
}

INSTANTIATE_TEST_SUITE_P(Lists, OfficeWorkload, ::testing::ValuesIn(kBothLists),
                         [](const auto& info) { return info.param == Lists::Flat ? "Flat" : "Machine"; });

} // namespace
} // namespace korvo::test
