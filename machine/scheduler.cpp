#include "machine/scheduler.h"

#include "cpu/cpu.h"
#include "machine/mfp.h"
#include "machine/screen_window.h"

namespace korvo {

SchedulerState scheduler;

namespace {

bool raise(int level, int vector) {
    if (cpuRequestInterrupt(level, vector) != 0)
        return false;
    scheduler.outstanding |= static_cast<uint8_t>(1u << level);
    return true;
}

void endFrame() {
    endScreenFrame();
    cpu.Odometer -= kFrameCycles;
    scheduler.lastCycleTime -= kFrameCycles;
    scheduler.nextLineEnd = kLineCycles;
    scheduler.vblDue = true;
    ++scheduler.frames;
}

} // namespace

void noteTakenInterrupts() {
    // A pending bit is cleared only when the level is taken or by cpuReset,
    // and a machine reset forgets the outstanding requests.
    const uint8_t taken = scheduler.outstanding & ~cpu.interrupts[0];
    for (int level = 1; level < 8; ++level)
        if (taken & (1u << level))
            ++scheduler.taken[level];
    scheduler.outstanding &= static_cast<uint8_t>(~taken);
}

int nextEvent() {
    noteTakenInterrupts();
    const int32_t now = cpu.Odometer;
    scheduler.cyclesCounted = emulatedCycles();
    scheduler.lastCycleTime = now;

    // Due events in their fixed order: MFP, line end, VBL, HBL.
    const int source = mfpPendingSource();
    if (source >= 0 && raise(kMfpLevel, mfpVector(source))) {
        mfpAcknowledge(source);
        return 0;
    }
    if (now >= scheduler.nextLineEnd && scheduler.nextLineEnd <= kFrameCycles) {
        scheduler.hblDue = true;
        scheduler.nextLineEnd += kLineCycles;
    }
    if (scheduler.vblDue) {
        scheduler.vblDue = false;
        if (raise(kVblLevel, -1))
            return 0;
    }
    if (scheduler.hblDue) {
        scheduler.hblDue = false;
        if (raise(kHblLevel, -1))
            return 0;
    }
    if (now >= kFrameCycles) {
        endFrame();
        return -1;
    }
    // The next line end always lies ahead here; the slice runs on the
    // 4-cycle bus grid.
    return (scheduler.nextLineEnd - now + 3) & ~3;
}

uint64_t emulatedCycles() {
    // Counted at each call and at a machine reset, which restarts the frame:
    // the cycles a slice ran before it ended in a crash count too.
    const int32_t since = cpu.Odometer - scheduler.lastCycleTime;
    return scheduler.cyclesCounted + static_cast<uint64_t>(since > 0 ? since : 0);
}

void resetScheduler() {
    scheduler.nextLineEnd = kLineCycles;
    scheduler.vblDue = true;
    scheduler.hblDue = false;
    scheduler.outstanding = 0;
    scheduler.lastCycleTime = 0;
}

} // namespace korvo
