// The machine a program runs on: flat RAM or the ST's memory map, with the
// program loaded, korvo-run's console port, and the processor at the entry
// point. The vectors the program leaves 0 stay 0: taken, such a vector ends
// the run (the watch sees it, tools/run/watch.h).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cpu/context.h"
#include "tools/run/options.h"
#include "tools/run/program.h"

namespace korvo::run {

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
    // Flat: the RAM (word-swapped, with its guard strip) and the lists; a
    // read outside RAM and the console port is a bus error, as a write is.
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

} // namespace korvo::run
