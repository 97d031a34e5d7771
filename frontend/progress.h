// The progress line that korvo shows on a terminal during a long run.
#pragma once
#include <cstdint>
#include <string>

namespace korvo {

// Host seconds between two progress lines: a few a second.
constexpr double kProgressInterval = 0.25;

class ProgressMeter {
public:
    explicit ProgressMeter(uint64_t totalFrames) : total(totalFrames) {}

    // The line to show after `frames` frames, `seconds` host seconds after
    // the start: frames done, emulated time and speed against real time.
    // Empty while the last line shown is younger than kProgressInterval.
    std::string update(uint64_t frames, double seconds);

private:
    uint64_t total;
    double lastShown = 0;
};

} // namespace korvo
