// The instruction and access observers: a second threaded table whose
// entries call the hooks around the plain handlers, swapped in for the
// core's own while an observer is installed.
#include "cpu/observe.h"

#include <cstring>

#include "cpu/core.h"
#include "cpu/cpu.h"
#include "cpu/opcode_table.h"
#include "cpu/threaded.h"

namespace korvo {

// Instructions the hooks saw, and those an address filter let by; those
// that the opcode filter leaves out are counted by their counted entries
// (threaded.h).
static uint64_t hookedInstructions = 0;

// Defined beside the walks that call it (memory.cpp).
extern AccessObserver accessObserver;
extern void* accessObserverContext;

namespace {

InstructionObserver observer{};
bool observing = false;
// The core's own threaded table while the observing one is in place.
ThreadedHandler ownTable[65536];

// Before the plain handler: the step as it starts. The operation word has
// been fetched, so the instruction starts 2 bytes back.
inline void startStep(InstructionStep& step, const Slice& s) {
    step.pc = slicePC(s) - 2;
    step.opcode = static_cast<uint16_t>(s.opcode);
    step.startSR = currentSR(s);
    step.startTime = sliceCycleTime(s);
    step.host = s.hostPC - 2;
}

Cont observedInstruction(Slice& s) {
    ++hookedInstructions;
    InstructionStep step;
    startStep(step, s);
    if (observer.before && observer.before(step, observer.context) == ObserverVerdict::Stop) [[unlikely]] {
        // Nothing of the instruction is done: the slice ends on it. A trace
        // latched for it is latched again by the next slice's start.
        --hookedInstructions;
        s.hostPC -= 2;
        cpu.tracePending = 0;
        endSliceNow(s);
        return Cont::cpuDispatchTail;
    }
    const Cont c = opcodeTable[s.opcode](s);
    if (!observer.after)
        return c;
    step.nextPC = slicePC(s);
    step.endSR = currentSR(s);
    // STOP leaves the rest of the slice to pass stopped: the instruction
    // itself ends after its own cycles.
    step.endTime = (cpu.interrupts[0] & kStoppedBit) && !cpu.haltPending
                       ? addCycles(step.startTime, cpu.lastInstructionCycles)
                       : sliceCycleTime(s);
    if (observer.after(step, observer.context) == ObserverVerdict::Stop && c != Cont::cpuExitUnhandled)
        endSliceNow(s);
    return c;
}

// With an address filter: the hooks see the instruction when the bit of its
// PC is set; otherwise it is counted and runs on in the core's own entry.
Cont addressFilteredEntry(const uint8_t* hostPC, int32_t cyclesLeft, uintptr_t opcode, uint32_t flags) {
    const uint32_t pc = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hostPC) - cpu.fetchBase) - 2;
    const uint32_t bit = observedAddressBit(pc);
    if (observer.addresses[bit >> 6] >> (bit & 63) & 1) [[unlikely]]
        return threadedEntry<&observedInstruction>(hostPC, cyclesLeft, opcode, flags);
    ++hookedInstructions;
    return ownTable[opcode](hostPC, cyclesLeft, opcode, flags);
}

// The opcodes the hooks see always go to the observed entry; with an
// address filter the others go to the filtered entry, which looks at the
// PC; the rest go to their own entry's counted form (threaded.h), which
// counts and runs on in the core's entry; that entry dispatches the next
// one through the observing table.
void fillObservingTable() {
    for (uint32_t op = 0; op < 65536; ++op) {
        const bool seen = observer.observes ? observer.observes(static_cast<uint16_t>(op)) : !observer.addresses;
        ThreadedHandler entry = &threadedEntry<&observedInstruction>;
        if (!seen && observer.addresses)
            entry = &addressFilteredEntry;
        else if (!seen)
            if (const ThreadedHandler counted = countedEntryFor(ownTable[op]))
                entry = counted;
        threadedTable[op] = entry;
    }
}

} // namespace

uint16_t instructionWord(const InstructionStep& step, unsigned i) {
    if (i == 0)
        return step.opcode;
    // The second captured word stands for word 1 while the capture differs
    // from memory (see fetchExtension).
    if (i == 1 && cpu.captureLive && cpu.prefetchPtr == step.host)
        return cpu.prefetchWords[1];
    return hostWord(step.host + 2 * (i < 8 ? i : 7));
}

void cpuSetInstructionObserver(const InstructionObserver* o) {
    if (!o) {
        if (observing)
            std::memcpy(threadedTable, ownTable, sizeof ownTable);
        observing = false;
        observer = InstructionObserver{};
        return;
    }
    if (!observing)
        std::memcpy(ownTable, threadedTable, sizeof ownTable);
    observer = *o;
    observing = true;
    fillObservingTable();
}

bool cpuObservingInstructions() { return observing; }

uint64_t cpuObservedInstructions() { return hookedInstructions + countedEntriesTotal(); }

void cpuResetObservedInstructions() {
    hookedInstructions = 0;
    clearCountedEntries();
}

// Called by cpuBuildOpcodeTable after it filled the core's own table: the
// observer stays in place.
void keepInstructionObserver() {
    if (!observing)
        return;
    std::memcpy(ownTable, threadedTable, sizeof ownTable);
    fillObservingTable();
}

void cpuSetAccessObserver(AccessObserver o, void* context) {
    accessObserver = o;
    accessObserverContext = o ? context : nullptr;
    // The fast ranges are made again: none while observing.
    cpuRegionListsChanged();
}

bool cpuObservingAccesses() { return accessObserver != nullptr; }

} // namespace korvo
