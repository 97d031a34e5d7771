// Runs one test vector through the core: the whole 24-bit space as RAM,
// the test's state loaded, one instruction executed.
#pragma once
#include "tools/conformance/outcome.h"
#include "tools/conformance/vector_file.h"

namespace korvo::conformance {

// Builds the opcode table and the memory map. Call once.
void harnessInit();

// Loads the test, runs its instruction and reads back the outcome. A trace
// exception that the core took after the instruction is checked and
// unwound, since the reference stops before it.
Outcome runTest(const VectorTest& test);

// Clears what the test and the core left in memory, so that memory the next
// test does not list reads 0, as the reference's does.
void harnessClean(const VectorTest& test);

} // namespace korvo::conformance
