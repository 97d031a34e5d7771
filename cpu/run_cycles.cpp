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
        // Whole bus cycles: the core anchors the 4-cycle grid at the end of
        // each budget, so a budget of 4n keeps the grid the last
        // instruction ended on, whatever count the host asked for.
        const int64_t budget = left < kLongestSlice ? left : kLongestSlice;
        const int result = cpuExecute(static_cast<int>((budget + 3) & ~int64_t{3}));
        if (result != kSliceDone)
            return result;
    }
}

} // namespace korvo
