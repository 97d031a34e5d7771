// The run-on after an access error, shared by the families whose
// instructions complete after one: the frames stacked, the address
// register's step and the charge.
#pragma once
#include <cstdint>
#include <vector>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {

struct RunOnCase {
    const char* name;
    uint16_t op;
    uint32_t sr;
    unsigned reg;
    uint32_t before, after; // the address register (A7 in user mode: the user stack pointer)
    uint32_t faultAt;       // the access address in the frames
    int frames;             // 2: a read-modify-write whose write faults again
    int vector;
    int count;              // lastInstructionCycles; charged rounded up to the grid
};

// Runs the instruction (op, then `extension`) at 0x1000 and checks: 56
// cycles a frame on top of its own, supervisor mode, the frames on the
// supervisor stack (the first, deepest, with the PC past the instruction;
// the second with the first handler's address), the register's step, the
// PC at the handler. Returns the supervisor stack pointer before the
// instruction.
uint32_t runIntoAccessErrors(CpuFixture& f, const RunOnCase& c, const std::vector<uint16_t>& extension);

// Puts a read region over RAM from low to high (both modes): its reads give
// RAM's contents, and the one read of the armed address (a byte read: that
// very byte) asks for a bus error. Writes there go to RAM as before, so
// frames can be stacked and unstacked in it. The lists are installed anew.
void installFaultingReads(CpuFixture& f, uint32_t low, uint32_t high);
// The next read of this address faults; 0 disarms.
void armReadBusError(uint32_t address);

} // namespace korvo::test
