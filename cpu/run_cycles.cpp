// The commonest host loop: run this many cycles, whatever ends a slice early.
#include "cpu/cpu.h"

namespace korvo {

// The longest slice it asks for: far from where the core's int budget
// arithmetic could overflow, and long enough that the loop costs nothing.
constexpr int64_t kLongestSlice = 1 << 24;

int cpuRunCycles(int64_t cycles) {
    const uint64_t start = cpuCyclesSinceReset();
    for (;;) {
        // The count only grows while this loop runs (no reset can come
        // between its slices), so the difference is what has run.
        const int64_t left = cycles - static_cast<int64_t>(cpuCyclesSinceReset() - start);
        if (left <= 0)
            return kSliceDone;
        const int result = cpuExecute(static_cast<int>(left < kLongestSlice ? left : kLongestSlice));
        if (result != kSliceDone)
            return result;
    }
}

} // namespace korvo
