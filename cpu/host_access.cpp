// What the host may do with the core between slices (and, for the odometer
// and the PC, from inside a region callback).
#include <cstring>
#include "cpu/core.h"
#include "cpu/cpu.h"

namespace korvo {

namespace {

constexpr size_t kSavedBytes = kSavedEnd - kSavedBegin;

// After the saved part, the block carries what the core keeps from one
// instruction to the next: for the bus timing, the prefetch capture (the
// next instruction's words as the 68000 fetched them, which differ from
// memory when the slice's last instruction wrote over them), the pairing
// credit and the count a taken short branch pairs with; and for a bus error
// at the next fetch, the request that waits for it (a callback's, reached
// through peekWord) and what its frame stacks: the last opcode and the
// address of the last access. With them a restored block goes on exactly as
// the machine it was taken from would have, whatever ran in between.
struct BetweenInstructions {
    const uint8_t* prefetchPtr;
    uint16_t prefetchWords[2];
    int32_t pairingCredit;
    int16_t lastInstructionCycles;
    uint8_t busErrorRequest;
    uint32_t ir;
    uint32_t accessAddress;
};

} // namespace

int cpuGetContextSize() { return static_cast<int>(kSavedBytes + sizeof(BetweenInstructions)); }

int cpuGetContext(void* block) {
    std::memcpy(block, reinterpret_cast<const uint8_t*>(&cpu) + kSavedBegin, kSavedBytes);
    const BetweenInstructions between{cpu.prefetchPtr,     {cpu.prefetchWords[0], cpu.prefetchWords[1]},
                                      cpu.pairingCredit,   cpu.lastInstructionCycles,
                                      cpu.busErrorRequest, cpu.ir,
                                      cpu.accessAddress};
    std::memcpy(static_cast<uint8_t*>(block) + kSavedBytes, &between, sizeof between);
    return 0;
}

int cpuSetContext(const void* block) {
    std::memcpy(reinterpret_cast<uint8_t*>(&cpu) + kSavedBegin, block, kSavedBytes);
    BetweenInstructions between;
    std::memcpy(&between, static_cast<const uint8_t*>(block) + kSavedBytes, sizeof between);
    cpu.prefetchPtr = between.prefetchPtr;
    cpu.prefetchWords[0] = between.prefetchWords[0];
    cpu.prefetchWords[1] = between.prefetchWords[1];
    cpu.pairingCredit = between.pairingCredit;
    cpu.lastInstructionCycles = between.lastInstructionCycles;
    cpu.busErrorRequest = between.busErrorRequest;
    cpu.ir = between.ir;
    cpu.accessAddress = between.accessAddress;
    cpu.sr &= ~0xE0u; // bits 7-5 of SR do not exist on a 68000
    // The block does not say why a processor it holds halted.
    cpu.halt = {};
    refreshFastRanges();
    return 0;
}

// Between slices the cycle time is the odometer: wait states that a
// callback charged through peekWord or pokeByte are dropped again, and so is
// the budget that an interrupt request made there parked.
static void keepCycleTime() {
    if (!(cpu.runFlags & kRunSlice)) {
        cpu.savedCycles = -1;
        cpu.deferredCycles = 0;
        forgetLoopParking();
    }
}

// An odd address reads the word that holds it: a word at an odd host
// position would straddle two words and, at the end of a record, leave its
// memory.
uint32_t peekWord(uint32_t address) {
    const uint32_t a = address & 0xFFFFFE;
    for (const DataRegion* r = cpu.supervisor.readWord; r->low != kRegionEnd; ++r) {
        if (!regionHolds(r, a))
            continue;
        if (!r->handler)
            return hostWord(r->hostBase + (a - r->low));
        const uint32_t v = r->readHandler()(a, r, cpuReadOdometer());
        keepCycleTime();
        return v & 0xFFFF;
    }
    // All 32 bits: no word a record holds reads so.
    return 0xFFFFFFFF;
}

int pokeByte(uint32_t address, int value) {
    const uint32_t a = address & 0xFFFFFF;
    for (const DataRegion* r = cpu.supervisor.writeByte; r->low != kRegionEnd; ++r) {
        if (!regionHolds(r, a))
            continue;
        if (!r->handler)
            r->hostBase[(a - r->low) ^ 1] = static_cast<uint8_t>(value);
        else {
            r->writeHandler()(a, static_cast<uint32_t>(value) & 0xFF, r, cpuReadOdometer());
            keepCycleTime();
        }
        return 0;
    }
    return -1;
}

// Outside a slice sliceLength and deferredCycles are 0 and savedCycles is
// -1: nothing used.
int32_t cpuReadOdometer() { return addCycles(cpu.Odometer, sliceCyclesUsed(cpu.savedCycles)); }

uint64_t cpuCyclesSinceReset() {
    return cpu.cycleCount + static_cast<uint64_t>(static_cast<int64_t>(sliceCyclesUsed(cpu.savedCycles)));
}

// The slice exit adds what the slice used after the trip to both counts:
// the count since reset takes what it used before now.
int32_t cpuTripOdometer() {
    const int32_t now = cpuReadOdometer();
    cpu.cycleCount += static_cast<uint64_t>(static_cast<int64_t>(sliceCyclesUsed(cpu.savedCycles)));
    cpu.Odometer = 0;
    cpu.sliceLength = cpu.savedCycles + 1 + cpu.deferredCycles;
    return now;
}

int32_t cpuControlOdometer(int trip) { return trip ? cpuTripOdometer() : cpuReadOdometer(); }

uint32_t cpuReadPC() {
    if (cpu.runFlags & kRunSlice)
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cpu.savedHostPC) - cpu.savedFetchBase);
    return cpu.pc;
}

} // namespace korvo
