// The event scheduler and the frame timing. Between slices the run loop asks
// nextEvent how many cycles may run; nextEvent raises the interrupts that
// fell due and finishes the frame after its 160,256 cycles.
#pragma once
#include <cstdint>

namespace korvo {

constexpr int32_t kLineCycles = 512;
constexpr int kFrameLines = 313;
constexpr int32_t kFrameCycles = kLineCycles * kFrameLines; // 160,256

constexpr int kHblLevel = 2;
constexpr int kVblLevel = 4;
constexpr int kMfpLevel = 6;

struct SchedulerState {
    int32_t nextLineEnd; // cycle time of the next line end within the frame
    bool vblDue;         // raised at the first call of each frame
    bool hblDue;
    // Levels this scheduler requested that the CPU had not yet taken.
    uint8_t outstanding;
    int32_t lastCycleTime;    // cycle time of the last call
    uint64_t frames;          // frames finished since start-up
    uint64_t cyclesCounted;   // cycles run since start-up, up to the last call
    uint64_t taken[8];        // interrupts taken, by level
};

extern SchedulerState scheduler;

// 0 after it raised an interrupt; otherwise the cycles to the next event, a
// multiple of 4; or -1 after the frame-end work, which lowers Odometer by
// one frame.
int nextEvent();

// The frame restarts at cycle 0 with its VBL due (at a machine reset,
// which first adds the cycles and interrupts up to it to the counts since
// start-up).
void resetScheduler();

// Counts the interrupts the CPU took since the last look.
void noteTakenInterrupts();

// Cycles run since start-up, up to now.
uint64_t emulatedCycles();

} // namespace korvo
