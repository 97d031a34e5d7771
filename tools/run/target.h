// The machine a program runs on: flat RAM or the ST's memory map, with the
// program loaded, korvo-run's console port, the "no handler" marks in the
// vectors the program leaves 0, and the processor at the entry point.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cpu/context.h"
#include "tools/run/options.h"
#include "tools/run/program.h"

namespace korvo::run {

// A vector that holds no handler points here, at 4 bytes per vector: an
// address no fetch record holds, so that the exception ends the run. The
// top of the 24-bit space, above the largest flat RAM and in the ST's I/O
// area, which holds no code.
constexpr uint32_t kNoHandlerBase = 0xFFFC00;
inline bool isNoHandlerMark(uint32_t address) { return (address & 0xFFFFFF) >= kNoHandlerBase && !(address & 3); }
inline uint32_t noHandlerVector(uint32_t address) { return ((address & 0xFFFFFF) - kNoHandlerBase) / 4; }

// The console port: a byte written at the address goes to `out`; a byte
// written at address + 1 asks the run to end with it as exit status.
struct ConsolePort {
    uint32_t address = 0;
    FILE* out = nullptr;
    bool exitRequested = false;
    int exitStatus = 0;
    uint64_t bytesWritten = 0;
};

extern ConsolePort console;

struct Target {
    MachineKind machine = MachineKind::Flat;
    uint32_t ramBytes = 0;
    // Flat: the RAM (word-swapped, with its guard strip) and the lists.
    std::vector<uint8_t> flatRam;
    std::vector<FetchRegion> fetch;
    std::vector<DataRegion> readByte, readWord, writeByte, writeWord;
    uint32_t initialSSP = 0;
};

// Builds the machine, loads the program and puts the processor at its
// entry point, with the console port on standard output when asked for.
// Returns an empty string, or one line saying why the program cannot run
// there (a segment outside RAM, a console port on memory, ...).
std::string setUpTarget(const RunOptions& options, const Program& program, Target& target);

// Reads memory as the supervisor's data reads would, without cycles (all
// ones where nothing answers).
uint32_t peekLong(uint32_t address);

} // namespace korvo::run
