// A long run of the built-in ROM: frame after frame the odometer stays
// inside its frame, the process does not grow, and the counts add up.
// KORVO_LONG_RUN_FRAMES sets the length (default 2,000 frames); the long
// runs outside CI use 100,000 and more.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cpu/cpu.h"
#include "machine/builtin_rom.h"
#include "machine/run_state.h"
#include "machine/scheduler.h"
#include "tests/support/machine_fixture.h"

namespace korvo::test {
namespace {

uint64_t framesToRun() {
    const char* text = std::getenv("KORVO_LONG_RUN_FRAMES");
    if (!text)
        return 2000;
    const uint64_t n = std::strtoull(text, nullptr, 10);
    return n > 0 ? n : 2000;
}

// Resident pages of this process, read without allocating (under
// AddressSanitizer freed memory is held back, so stdio would grow the count).
long residentPages() {
    char text[128] = {};
    const int fd = open("/proc/self/statm", O_RDONLY);
    if (fd < 0)
        return 0;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    long size = 0, resident = 0;
    if (n <= 0 || std::sscanf(text, "%ld %ld", &size, &resident) != 2)
        return 0;
    return resident;
}

class LongRun : public MachineFixture {};

TEST_F(LongRun, BuiltinRomKeepsItsFrameItsMemoryAndItsCounts) {
    const uint64_t frames = framesToRun();
    constexpr uint64_t kSettled = 100; // frames before the memory baseline
    constexpr long kGrowthPages = 64;  // what allocator noise may add
    long baseline = 0;
    for (uint64_t frame = 1; frame <= frames; ++frame) {
        ASSERT_EQ(runPass(), PassResult::FrameDone) << "frame " << frame;
        // The frame end takes one frame off the odometer: what is left is the
        // overshoot of the frame's last slice, less than a line.
        ASSERT_GE(cpu.Odometer, 0) << "frame " << frame;
        ASSERT_LT(cpu.Odometer, kLineCycles) << "frame " << frame;
        if (frame == kSettled)
            baseline = residentPages();
        if (frame > kSettled && frame % 1000 == 0 && baseline > 0) {
            ASSERT_LE(residentPages() - baseline, kGrowthPages) << "frame " << frame;
        }
    }
    noteTakenInterrupts();
    const BuiltinRomReport report = readBuiltinRomReport();
    EXPECT_EQ(report.fault, 0);
    EXPECT_EQ(report.vblCount, frames);
    EXPECT_EQ(scheduler.taken[kVblLevel], frames);
    EXPECT_EQ(report.hblCount, scheduler.taken[kHblLevel]);
    // Every line end after the first few, when the ROM turned interrupts on.
    EXPECT_LE(report.hblCount, frames * kFrameLines);
    EXPECT_GE(report.hblCount, frames * kFrameLines - 8);
    EXPECT_EQ(emulatedCycles(), frames * kFrameCycles + uint64_t(cpu.Odometer));
    EXPECT_EQ(runCounts.crashes, 0u);
}

} // namespace
} // namespace korvo::test
