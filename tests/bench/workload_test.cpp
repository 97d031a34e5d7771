// The CPU workload as a regression run (one pass: its checksum, instruction
// count and exact cycle count, on flat and on the machine's region lists,
// stepped and counted through the instruction observer), and korvo-bench's
// runner on a miniature of the workload's layout: how it tells a finished
// run from an exception, a halt, a stop without a result and a run that does
// not end, and which images it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "machine/scheduler.h"
#include "test_programs.h"
#include "tools/bench/workload.h"

namespace korvo::test {
namespace {

using workload::End;
using workload::Lists;
using workload::Mode;

// A run of that many passes on those lists, stepped, counted or timed.
workload::RunOptions options(uint32_t passes, Lists lists, Mode mode) {
    return {.passes = passes, .lists = lists, .mode = mode};
}

constexpr Lists kBothLists[] = {Lists::Flat, Lists::Machine};

// ---- the workload itself ----


// The instructions of one pass with its start-up and finish, up to the
// write of the status, and the final STOP; and those of every later pass.
constexpr uint64_t kOnePassInstructions = 1892135 + 1;
constexpr uint64_t kPassInstructions = 1816807;

// The emulated cycles of one pass with start-up and finish, through the
// final STOP: the ST timing model's fingerprint over the whole workload.
// A change to this figure must be explained in the commit that makes it.
constexpr uint64_t kOnePassCycles = 22057188;

class Workload : public ::testing::TestWithParam<Lists> {
protected:
    void SetUp() override {
        const std::string problem = workload::loadImage(workload::workloadPath(), image);
        if (!problem.empty())
            GTEST_SKIP() << "the workload image is not beside the repository: " << problem;
        ASSERT_EQ(workload::checkImage(image), "");
    }
    std::vector<uint8_t> image;
};

TEST_P(Workload, OnePassGivesItsChecksumAndExactCycles) {
    const workload::RunOptions o = options(1, GetParam(), Mode::Stepped);
    const workload::Run stepped = workload::run(image, o);
    ASSERT_EQ(stepped.end, End::Finished) << workload::describe(stepped, o);
    EXPECT_EQ(stepped.checksum, workload::kExpectedChecksum);
    EXPECT_EQ(stepped.passesDone, 1u);
    EXPECT_EQ(stepped.instructions, kOnePassInstructions);
    EXPECT_EQ(stepped.cycles, kOnePassCycles);

    // korvo-bench's counted run, in frame-long slices through the
    // instruction observer, finds the same.
    const workload::Run counted = workload::run(image, options(1, GetParam(), Mode::Counted));
    ASSERT_EQ(counted.end, End::Finished) << workload::describe(counted, o);
    EXPECT_EQ(counted.instructions, kOnePassInstructions);
    EXPECT_EQ(counted.cycles, kOnePassCycles);

    // In frame-long slices the final STOP idles out the rest of its slice.
    const workload::Run sliced = workload::run(image, options(1, GetParam(), Mode::Timed));
    ASSERT_EQ(sliced.end, End::Finished) << workload::describe(sliced, o);
    EXPECT_EQ(sliced.checksum, workload::kExpectedChecksum);
    EXPECT_GE(sliced.cycles, stepped.cycles);
    EXPECT_LT(sliced.cycles, stepped.cycles + kFrameCycles);
}

// korvo-bench counts two passes and extrapolates; that holds only when every
// pass runs the same instructions in the same cycles.
TEST_P(Workload, EveryPassRunsTheSameInstructions) {
    const workload::Run one = workload::run(image, options(1, GetParam(), Mode::Stepped));
    const workload::RunOptions o = options(2, GetParam(), Mode::Stepped);
    const workload::Run two = workload::run(image, o);
    ASSERT_EQ(two.end, End::Finished) << workload::describe(two, o);
    EXPECT_EQ(two.checksum, workload::kExpectedChecksum);
    EXPECT_EQ(two.passInstructions, kPassInstructions);
    EXPECT_EQ(two.instructions, one.instructions + two.passInstructions);
    EXPECT_EQ(two.cycles, one.cycles + two.passCycles);
    // What korvo-bench takes as a pass: the difference of counted runs.
    const workload::Run countedTwo = workload::run(image, options(2, GetParam(), Mode::Counted));
    EXPECT_EQ(countedTwo.instructions, two.instructions);
    EXPECT_EQ(countedTwo.cycles, two.cycles);
}

INSTANTIATE_TEST_SUITE_P(Lists, Workload, ::testing::ValuesIn(kBothLists),
                         [](const auto& info) { return info.param == Lists::Flat ? "Flat" : "Machine"; });

// ---- the runner, on the miniature ----

constexpr uint32_t kFinish = 0x1000;
constexpr uint32_t kIllegal = 0x1100;  // NOP, then ILLEGAL at 0x1102
constexpr uint32_t kOddWord = 0x1200;  // NOP, then ORI.W #0,(0x3001).W at 0x1202
constexpr uint32_t kEndless = 0x1300;
constexpr uint32_t kNoStatus = 0x1400;

std::vector<uint8_t> miniature(uint32_t resetPC, uint32_t resetSSP = 0x80000) {
    std::vector<uint8_t> image(programs::workload_shape, programs::workload_shape + programs::workload_shape_size);
    for (int i = 0; i < 4; ++i) {
        image[i] = static_cast<uint8_t>(resetSSP >> (24 - 8 * i));
        image[4 + i] = static_cast<uint8_t>(resetPC >> (24 - 8 * i));
    }
    return image;
}

class WorkloadRunner : public ::testing::TestWithParam<Lists> {};

TEST_P(WorkloadRunner, TellsHowARunEnded) {
    struct Case {
        const char* name;
        uint32_t resetPC;
        uint32_t resetSSP;
        End end;
        uint32_t vector;
        uint32_t pc;            // the stacked PC
        uint32_t accessAddress;
        uint16_t opcode;
        const char* said;       // part of the description
    } cases[] = {
        {"finished", kFinish, 0x80000, End::Finished, 0, 0, 0, 0, "finished 1 pass"},
        {"illegal instruction", kIllegal, 0x80000, End::Exception, 4, 0x1102, 0, 0x4AFC,
         "vector 4 (illegal instruction), stacked PC 001102, opcode 4AFC"},
        {"address error", kOddWord, 0x80000, End::Exception, 3, 0, 0x3001, 0,
         "vector 3 (address error)"},
        {"stopped without a result", kNoStatus, 0x80000, End::Stopped, 0, 0, 0, 0, "neither done nor a fault"},
        {"double fault", kIllegal, 0x7FFFF, End::Halted, 0, 0, 0, 0, "halted after a double fault"},
        {"endless loop", kEndless, 0x80000, End::CycleLimit, 0, 0, 0, 0,
         "did not finish within 34,000,000 cycles (2,000,000 for start-up and 32,000,000 a pass, the limit "
         "--pass-cycles sets): 0 of 1 pass done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> image = miniature(c.resetPC, c.resetSSP);
        for (const Mode mode : {Mode::Stepped, Mode::Counted, Mode::Timed}) {
            SCOPED_TRACE(static_cast<int>(mode));
            const workload::RunOptions o = options(1, GetParam(), mode);
            const workload::Run r = workload::run(image, o);
            ASSERT_EQ(r.end, c.end) << workload::describe(r, o);
            EXPECT_NE(workload::describe(r, o).find(c.said), std::string::npos) << workload::describe(r, o);
            if (c.end == End::CycleLimit) {
                EXPECT_GE(r.cycles, workload::cycleLimit(1));
            }
            if (c.end != End::Exception)
                continue;
            EXPECT_EQ(r.vector, c.vector);
            ASSERT_TRUE(r.frameRead);
            EXPECT_EQ(r.accessAddress, c.accessAddress);
            EXPECT_EQ(r.opcode, c.opcode);
            if (c.vector == 3) // stacked past the start of the faulting ORI.W
                EXPECT_TRUE(r.pc > 0x1202 && r.pc <= 0x1208) << std::hex << r.pc;
            else
                EXPECT_EQ(r.pc, c.pc);
        }
    }
}

TEST_P(WorkloadRunner, CountsInstructionsAndCyclesThroughTheFinalStop) {
    const std::vector<uint8_t> image = miniature(kFinish);
    const workload::Run stepped = workload::run(image, options(1, GetParam(), Mode::Stepped));
    ASSERT_EQ(stepped.end, End::Finished);
    EXPECT_EQ(stepped.checksum, workload::kExpectedChecksum);
    EXPECT_EQ(stepped.instructions, 4u);
    // Three ORI.L #imm,(abs).W of 32 cycles each and STOP's 4.
    EXPECT_EQ(stepped.cycles, 3 * 32 + 4u);
    // The counted run gives the same figures at the speed of frame-long slices.
    const workload::Run counted = workload::run(image, options(1, GetParam(), Mode::Counted));
    ASSERT_EQ(counted.end, End::Finished);
    EXPECT_EQ(counted.instructions, stepped.instructions);
    EXPECT_EQ(counted.cycles, stepped.cycles);
    EXPECT_EQ(workload::run(image, options(1, GetParam(), Mode::Timed)).cycles, uint64_t{kFrameCycles});
}

INSTANTIATE_TEST_SUITE_P(Lists, WorkloadRunner, ::testing::ValuesIn(kBothLists),
                         [](const auto& info) { return info.param == Lists::Flat ? "Flat" : "Machine"; });

TEST(WorkloadImage, RefusesWhatIsNotShapedLikeTheWorkload) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        const char* said;
    };
    std::vector<uint8_t> shortImage = miniature(kFinish);
    shortImage.resize(0x1000);
    std::vector<uint8_t> hugeImage = miniature(kFinish);
    hugeImage.resize(workload::kWorkloadBytes + 2);
    std::vector<uint8_t> statusSet = miniature(kFinish);
    statusSet[workload::kStatusAddress + 3] = 1;
    const Case cases[] = {
        {"a shorter file", shortImage, "end before the code at 0x1000"},
        {"a larger file", hugeImage, "do not fit the 512 KB"},
        {"an odd stack pointer", miniature(kFinish, 0x7FFFF), "reset stack pointer 0007FFFF"},
        {"a stack pointer inside the image", miniature(kFinish, 0x1000), "reset stack pointer 00001000"},
        {"a PC in the vectors", miniature(0x800), "reset PC 00000800"},
        {"a PC past the end", miniature(0x10000), "reset PC 00010000"},
        {"an odd PC", miniature(kFinish + 1), "reset PC 00001001"},
        {"a status already set", statusSet, "result block"},
    };
    EXPECT_EQ(workload::checkImage(miniature(kFinish)), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string why = workload::checkImage(c.image);
        EXPECT_NE(why.find(c.said), std::string::npos) << why;
    }
}

TEST(WorkloadImage, SaysWhenTheFileCannotBeRead) {
    std::vector<uint8_t> image;
    EXPECT_EQ(workload::loadImage("/nonexistent/bench.bin", image),
              "cannot open /nonexistent/bench.bin: No such file or directory");
    // A folder opens as a stream: it must not pass for an empty image.
    EXPECT_EQ(workload::loadImage("/", image), "cannot read /: Is a directory");
}

} // namespace
} // namespace korvo::test
