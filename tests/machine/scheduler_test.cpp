// The scheduler's contract over many frames, driven by a stand-in for the
// core that runs each budget with an overshoot, as slices do.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/cpu.h"
#include "machine/scheduler.h"
#include "tests/support/machine_fixture.h"

namespace korvo::test {
namespace {

class Scheduler : public MachineFixture {};

struct Raised {
    int level;
    int32_t time;
};

// The level the last call of nextEvent made pending (the stand-in takes
// every interrupt at once, so at most one is pending).
int takePending() {
    for (int level = 1; level < 8; ++level) {
        if (cpu.interrupts[0] & (1 << level)) {
            cpu.interrupts[0] &= ~(1 << level);
            return level;
        }
    }
    return 0;
}

TEST_F(Scheduler, BudgetsInterruptsAndFrameEndsOverManyFrames) {
    uint32_t seed = 1;
    constexpr int kMaxOvershoot = 30;
    auto overshoot = [&] {  // 0 to 30 cycles, on and off the 4-cycle grid
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % 16) * 2;
    };
    // A slice ends at most this far past the event its budget aims at (the
    // budget is rounded up to the grid).
    constexpr int32_t kLate = 3 + kMaxOvershoot;
    constexpr int kFrames = 12;
    uint64_t total = 0;
    int32_t carried = 0;  // cycles the previous frame ran past its end
    for (int frame = 0; frame < kFrames; ++frame) {
        SCOPED_TRACE(frame);
        int64_t consumed = 0;
        std::vector<Raised> raised;
        for (;;) {
            const int result = nextEvent();
            if (result == -1)
                break;
            if (result == 0) {
                raised.push_back({takePending(), cpu.Odometer});
                continue;
            }
            ASSERT_GT(result, 0);
            ASSERT_EQ(result % 4, 0);
            // A budget never runs past the next line end by more than the overshoot.
            const int32_t lineEnd = (cpu.Odometer / kLineCycles + 1) * kLineCycles;
            ASSERT_LE(cpu.Odometer + result, lineEnd + 3);
            const int ran = result + overshoot();
            cpu.Odometer += ran;
            consumed += ran;
        }
        // What the frame ran plus what the previous one carried in is one
        // frame plus what this one carries out; Odometer is re-based.
        EXPECT_EQ(carried + consumed, kFrameCycles + cpu.Odometer);
        EXPECT_GE(cpu.Odometer, 0);
        EXPECT_LE(cpu.Odometer, kLate);
        carried = cpu.Odometer;
        total += consumed;

        // The VBL opens the frame; an HBL follows at each of the 313 line ends.
        ASSERT_EQ(raised.size(), size_t(1 + kFrameLines));
        EXPECT_EQ(raised[0].level, kVblLevel);
        EXPECT_LE(raised[0].time, kLate);
        for (int line = 1; line <= kFrameLines; ++line) {
            EXPECT_EQ(raised[line].level, kHblLevel);
            EXPECT_GE(raised[line].time, line * kLineCycles);
            EXPECT_LE(raised[line].time, line * kLineCycles + kLate);
        }
    }
    nextEvent();  // notices the last HBL taken
    EXPECT_EQ(scheduler.frames, uint64_t(kFrames));
    EXPECT_EQ(scheduler.taken[kVblLevel], uint64_t(kFrames));
    EXPECT_EQ(scheduler.taken[kHblLevel], uint64_t(kFrames * kFrameLines));
    EXPECT_EQ(emulatedCycles(), total + uint64_t(cpu.Odometer - carried));
}

TEST_F(Scheduler, AnInterruptStillPendingIsNotRaisedAgain) {
    // Nothing is taken: the first VBL and HBL stay pending all frame.
    int zeros = 0;
    int32_t budgets = 0;
    for (int result; (result = nextEvent()) != -1;) {
        if (result == 0) {
            ++zeros;
        } else {
            cpu.Odometer += result;
            budgets += result;
        }
    }
    EXPECT_EQ(zeros, 2);
    EXPECT_EQ(budgets, kFrameCycles);
    EXPECT_EQ(cpu.interrupts[0] & ((1 << kVblLevel) | (1 << kHblLevel)), (1 << kVblLevel) | (1 << kHblLevel));
    EXPECT_EQ(scheduler.taken[kVblLevel] + scheduler.taken[kHblLevel], 0u);
}

} // namespace
} // namespace korvo::test
