/*
 * Formats a progress line from a frame count and host time, at most once per interval.
 */
#include "frontend/progress.h"

#include <cstdio>

namespace korvo {

namespace {

// 160,256 cycles a frame at 8,012,800 Hz: 50 frames are one emulated second.
constexpr double kFramesPerSecond = 50.0;

} // namespace

std::string ProgressMeter::update(uint64_t frames, double seconds) {
    // lastShown starts at 0, so the first quarter second shows nothing and the division below
    // never sees zero seconds.
    if (seconds - lastShown < kProgressInterval)
        return {};
    lastShown = seconds;
    const double emulated = double(frames) / kFramesPerSecond;
    char line[160];
    std::snprintf(line, sizeof line, "korvo: %llu of %llu frames, %.1f s emulated, %.2fx real time",
                  static_cast<unsigned long long>(frames), static_cast<unsigned long long>(total), emulated,
                  emulated / seconds);
    return line;
}

} // namespace korvo
