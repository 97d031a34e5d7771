// Runs one test vector through the core twice, from the test's state with
// the whole 24-bit space as RAM: on the general handlers, every access
// walking the region lists, writes journaled and reads noted; and on plain
// RAM records, where the fast paths take what they can. One instruction
// each.
#pragma once
#include "tools/conformance/outcome.h"
#include "tools/conformance/vector_file.h"

namespace korvo::conformance {

// Builds the opcode table and the memory map. Call once.
void harnessInit();

// Loads the test, runs its instruction both ways and reads back the outcome
// of the general run, with where the fast run ended otherwise
// (Outcome::pathDifferences). A trace exception that the core took after
// the instruction is checked and unwound, since the reference stops before
// it.
Outcome runTest(const VectorTest& test);

// Clears what the test and the core left in memory, so that memory the next
// test does not list reads 0, as the reference's does.
void harnessClean(const VectorTest& test);

// After harnessClean the fast run's memory holds 0 everywhere but where a
// fast run wrote what no test and no general run put there. The address of
// the first such word, -1 when there is none. Reads all 16 MB: once a file
// or so, not once a test.
int64_t fastMemoryStray();
// Clears the fast run's memory whole.
void clearFastMemory();

} // namespace korvo::conformance
