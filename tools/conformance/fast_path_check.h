// The fast paths against the general handlers on random machines. Bytes
// describe a machine (any bytes make one): a memory map of RAM, a record
// that maps part of it onto other memory for reads only, a read-only record
// and a device record whose callbacks charge wait states, ask for bus errors
// or interrupts; registers that mostly point into those records (some odd,
// some with a top byte); and a program biased towards the families with a
// whole-instruction fast path, whose operands land on its own words, in the
// device, across records and off them. The machine runs twice from the
// same state: on the core's own dispatch, where each instruction takes its
// fast path when it can, and under an instruction observer that sees every
// instruction and so runs each through its general handler, with the code's
// fetch record cut into small pieces so that every jump, branch and return
// looks its target up where the first run moves in place. Both runs must
// end alike in every register, the cycles, the count, the pairing credit,
// the capture, the halt, all memory and every callback with its cycle time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvo::conformance {

struct FastPathCheck {
    std::vector<std::string> differences; // empty when both runs ended alike
    uint64_t instructions = 0;            // run by the general run
};

// Builds the machine the bytes describe and runs it both ways. Needs the
// opcode table (cpuBuildOpcodeTable); leaves no observer installed.
FastPathCheck checkFastPaths(const uint8_t* data, size_t size);

} // namespace korvo::conformance
