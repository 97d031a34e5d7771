// What a run leaves in the core, and the lines that say where a run on the
// fast paths ended otherwise than a run of the same machine on the general
// handlers, field by field. A field's name is only put together when it
// differs: the conformance runner compares every test so.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cpu/cpu.h"

namespace korvo::conformance {

// Everything of the core that the next instruction, the host or a reference
// could tell apart after a run, in terms that do not depend on where the
// run's host memory lies.
struct CoreState {
    uint32_t d[8];
    uint32_t a[8]; // A7 the active stack pointer
    uint32_t asp;
    uint32_t sr;
    uint32_t pc;
    int32_t odometer;
    int32_t count; // lastInstructionCycles
    int32_t credit;
    uint8_t interrupts[8];
    HaltCause halt;
    uint8_t busErrorRequest;
    int64_t captureAt; // the capture's host position less `memory`'s; -1 for none
    uint16_t capturedWords[2];

    bool operator==(const CoreState&) const = default;
};

// The core as it stands, its capture placed against `memory`.
CoreState coreState(const uint8_t* memory);

struct PathDifferences {
    std::vector<std::string>& lines;
    std::string where; // put before each line ("after instruction 3, ")

    // what, with index after it when it is 0 or more ("D" 3: "D3").
    void value(const char* what, int index, int64_t fast, int64_t general);
    void reg(const char* what, int index, uint32_t fast, uint32_t general);
    // Every field of the two states. A jump to where nothing can be fetched
    // leaves a bus error for the next fetch, which drops the capture before
    // anything reads it, so with one pending the capture is not compared: a
    // store made before it moves the capture into the dead page on the
    // inline path and leaves it where it was on the walk.
    void states(const CoreState& fast, const CoreState& general);
};

std::string hex(uint32_t v, int digits = 8);

} // namespace korvo::conformance
