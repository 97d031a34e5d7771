// The instruction-mix mode of korvo-bench.
#pragma once

namespace korvo {

enum class MixLists { Flat, Machine };

// Runs the mix loop for the given number of 160,256-cycle frames and prints
// its speed. Returns the process's exit status.
int runMix(MixLists lists, long frames);

} // namespace korvo
