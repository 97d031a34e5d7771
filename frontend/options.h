// The command line of korvo.
#pragma once
#include <cstdint>
#include <string>

#include "machine/io.h"

namespace korvo {

// The largest frame count accepted: far beyond any run, and small enough
// that the cycles of every frame still fit in the 64-bit counters.
constexpr uint64_t kMaxFrames = 1'000'000'000'000;

struct Options {
    std::string imagePath; // empty: the built-in ROM
    uint64_t frames = 50;  // one second of PAL frames
    uint32_t ramBytes = 1u << 20;
    MachineModel model = MachineModel::Stfm;
    bool debugRun = false;
    std::string gdbAddress; // --gdb: "PORT" or "HOST:PORT"; empty without GDB
    bool help = false;
};

// Returns an empty string when the arguments are good, else the problem.
std::string parseOptions(int argc, const char* const* argv, Options& options);

extern const char* const kUsage;

} // namespace korvo
