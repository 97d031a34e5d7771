// Interrupt requests and service, the flush between slices, and reset.
#include "cpu/interrupts.h"
#include "cpu/core.h"
#include "cpu/cpu.h"

namespace korvo {

int cpuRequestInterrupt(int level, int vector) {
    if (static_cast<unsigned>(level) - 1 > 6 || vector > 255 || vector < -2)
        return 2;
    if (vector == -2)
        vector = 24;
    else if (vector == -1)
        vector = 24 + level;
    const uint8_t bit = static_cast<uint8_t>(1u << level);
    if (cpu.interrupts[0] & bit)
        return 1;
    cpu.interrupts[0] |= bit;
    cpu.interrupts[level] = static_cast<uint8_t>(vector);
    // A due level ends a STOP, but a halted processor stays halted: only a
    // reset brings it back.
    const bool halted = !(cpu.runFlags & kRunSlice) && (cpu.pc & 1);
    if ((level == 7 || level > static_cast<int>((cpu.sr >> 8) & 7)) && !halted)
        cpu.interrupts[0] &= ~kStoppedBit;
    // Park the rest of a running slice so it ends after this instruction;
    // budget parked for the loop's dispatch stays parked with it. Between
    // slices there is nothing to park.
    if (cpu.runFlags & kRunSlice) {
        cpu.deferredCycles += cpu.savedCycles + 1;
        cpu.savedCycles = -1;
        forgetLoopParking();
    }
    return 0;
}

bool cpuServiceInterrupt(Slice& s) {
    const uint32_t due = dueInterrupts();
    if (!due)
        return false;
    const int level = 31 - __builtin_clz(due);
    cpu.interrupts[0] &= static_cast<uint8_t>(~(1u << level));
    // The handler's fetch record is always looked up afresh.
    cpu.fetchLow = 0xFFFFFFFF;
    cpu.fetchHigh = 0;
    cpu.fetchHostLow = UINTPTR_MAX;
    cpu.fetchHostHigh = 0;
    if (cpuException(s, cpu.interrupts[level]))
        cpu.sr = (cpu.sr & ~0x0700u) | (static_cast<uint32_t>(level) << 8);
    s.cyclesLeft -= 56;
    return true;
}

void cpuFlushInterrupts() {
    if (cpu.runFlags & kRunSlice)
        return;
    cpu.sr &= ~0xE0u; // never set on a 68000
    if (cpu.pc & 1 && (cpu.interrupts[0] & kStoppedBit))
        return; // halted
    if (!dueInterrupts())
        return;
    // The service works on a slice of no budget that stands at the context's
    // PC, so every access it makes sees the cycle time Odometer.
    refreshFastRanges();
    Slice s{};
    s.hostPC = deadPage;
    cpu.fetchBase = reinterpret_cast<uintptr_t>(deadPage) - cpu.pc;
    s.cyclesLeft = -1;
    s.opcode = cpu.ir;
    unpackCCR(s, cpu.sr & 0xFF);
    cpuServiceInterrupt(s);
    cpu.pc = slicePC(s);
    cpu.sr = (cpu.sr & ~0xFFu) | packCCR(s);
    countCycles(56);
    cpu.sliceLength = 0;
    cpu.deferredCycles = 0;
    forgetLoopParking();
    cpu.savedCycles = -1;
    enterPendingHalt();
}

// What the core keeps from one instruction to the next belongs to the
// program that ran before a reset, and no 68000 carries it across one: a bus
// error waiting for the next fetch, the prefetched words (the reset fetches
// the new PC's), the pairing with the instruction before, and what a bus
// error at the first fetch stacks (the opcode, and as the address of the
// last access the reset's own read of the PC at 4).
static void forgetEarlierInstructions() {
    cpu.busErrorRequest = 0;
    dropCapture();
    cpu.pairingCredit = 0;
    cpu.lastInstructionCycles = 0;
    cpu.ir = 0;
    cpu.accessAddress = 4;
}

int cpuReset() {
    if ((cpu.runFlags & kRunSlice) || !cpu.supervisor.fetch)
        return 1;
    cpu.runFlags = 0;
    cpu.cycleCount = 0;
    for (auto& r : cpu.d)
        r = 0;
    for (auto& r : cpu.a)
        r = 0;
    cpu.ASP = 0;
    cpu.sr = (cpu.sr & 0xFFFF0000u) | 0x2700;
    cpu.current = cpu.supervisor;
    cpu.pc = 1;
    cpu.interrupts[0] = kStoppedBit;
    cpu.haltPending = 0;
    cpu.halt = {HaltCause::NoResetVectors, 0, 0, false, 0, 0};
    const FetchRegion* region = nullptr;
    for (const FetchRegion* r = cpu.current.fetch; r->low != kRegionEnd; ++r)
        if (r->low == 0) {
            region = r;
            break;
        }
    if (!region) {
        cpu.busErrorRequest = 1;
        return 1;
    }
    const uint8_t* host = reinterpret_cast<const uint8_t*>(region->hostOffset);
    cpu.a[7] = hostLong(host);
    cpu.pc = hostLong(host + 4);
    forgetEarlierInstructions();
    cpu.interrupts[0] = cpu.pc & 1;
    cpu.halt = {};
    if (cpu.pc & 1)
        cpu.halt = {HaltCause::OddResetPC, 0, 0, false, cpu.pc, cpu.pc};
    return (cpu.pc & 1) ? -1 : 0;
}

} // namespace korvo
