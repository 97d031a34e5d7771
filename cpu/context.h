// The 68000 state record, the region records of the memory map and the
// values the core keeps for the running slice.
//
// A host uses the region records, RegionLists, the registers of CpuContext
// (d, a, ASP, pc, sr, Odometer, interrupts), its three list sets and its
// reset hook; docs/embedding.md says how. The rest of this header is the
// core's own: its run-time fields are valid only as the core leaves them,
// and a host changes none of them (callbacks charge wait states through
// cpuChargeWaitStates, cpu/cpu.h).
#pragma once
#include <cstddef>
#include <cstdint>

namespace korvo {

struct DataRegion;

// Callbacks of a region record, for byte and word accesses (a long is two
// word calls, the second 4 cycles after the first, whatever wait states the
// first charged). address: the 24-bit address of the access; region: the
// record that matched; data: the byte or word written, zero-extended;
// cycleTime: the cycle time of the access (the Odometer plus the cycles the
// slice has used: what cpuReadOdometer says inside the call). A read
// returns the byte or word in its low bits.
using RegionReadHandler = uint32_t (*)(uint32_t address, const DataRegion* region, int32_t cycleTime);
using RegionWriteHandler = void (*)(uint32_t address, uint32_t data, const DataRegion* region, int32_t cycleTime);

// A record of a fetch list: where instructions are read from. The 68000
// word at address a lies at host position hostOffset + a (word-swapped, as
// in a direct DataRegion), and kGuardBytes of 0xFF must follow the host
// block (cpu/cpu.h).
struct FetchRegion {
    uint32_t low;        // lowest 24-bit address
    uint32_t high;       // highest, inclusive
    intptr_t hostOffset; // host position of address 0; may point outside host memory
};

// A record of a data list. A direct record (no handler) maps onto host memory
// held in the word-swapped layout: the word at a lies at hostBase + (a - low),
// the byte at a at that position XOR 1 (low and hostBase even). A record
// with a handler is served by that callback. A read takes the first record
// of its list that holds the address, a write every one.
struct DataRegion {
    uint32_t low;  // lowest 24-bit address
    uint32_t high; // highest, inclusive
    void* handler; // RegionReadHandler or RegionWriteHandler, by list; null: direct
    uint8_t* hostBase; // direct records: host position of low

    // The handler as the callback type of a read list or of a write list.
    RegionReadHandler readHandler() const { return reinterpret_cast<RegionReadHandler>(handler); }
    RegionWriteHandler writeHandler() const { return reinterpret_cast<RegionWriteHandler>(handler); }
};

// Every list ends with a record whose low address is all ones.
constexpr uint32_t kRegionEnd = 0xFFFFFFFFu;

// One set of lists: the processor uses one set in supervisor mode and one in
// user mode. Long accesses use the word lists.
struct RegionLists {
    const FetchRegion* fetch;
    const DataRegion* readByte;
    const DataRegion* readWord;
    const DataRegion* writeByte;
    const DataRegion* writeWord;
};

// The common case of one data list, cached: a run of addresses inside a
// direct record that no other record of the list can answer or share (for
// reads, no earlier record; for writes, no other record). An access there
// needs neither the walk nor a callback. Offsets from low are compared with
// the counts: bytes for a byte access; for words and longs the offset
// rotated right by one, so an odd address never passes.
struct FastRange {
    uint32_t low;   // even
    uint32_t bytes; // byte accesses at low + d, d < bytes
    uint32_t words; // word accesses at low + 2k, k < words
    uint32_t longs; // long accesses at low + 2k, k < longs (a + 2 still in the record)
    uint8_t* host;  // host position of low
    const DataRegion* list;
};

struct FastRanges {
    FastRange readByte, readWord, writeByte, writeWord;
    // Where the read and the write range of a size overlap, mapped onto the
    // same host memory: a read-modify-write there takes one host position
    // for both accesses, with one test.
    FastRange modifyByte, modifyWord;
};

// The hook of the RESET instruction, which resets the devices (not the
// processor): called inside the slice, it may use what a region callback
// may.
using ResetHandler = void (*)();

// Bits of the first interrupt byte: bit n (1-7) a pending request at level
// n, bit 0 the stopped state (with an odd pc: halted).
constexpr uint8_t kStoppedBit = 0x01;

// runFlags bits.
constexpr uint8_t kRunSlice = 0x01;
constexpr uint8_t kRunGroup0 = 0x04;
// An exception observer stopped the slice at a handler (cpu/observe.h): it
// ends after the instruction, or at once, with no interrupt or trace taken.
constexpr uint8_t kRunEndAtHandler = 0x08;

// Why the processor halted: kept where the halt is decided, read through
// cpuHaltReason (cpu/cpu.h).
enum class HaltCause : uint8_t {
    None,               // not halted, or halted by a context loaded from a block
    FaultInFault,       // a bus or address error while another was being taken
    UnfetchableHandler, // a bus or address error handler in no fetch record
    NoResetVectors,     // a reset found no fetch record at address 0
    OddResetPC,         // the reset vector holds an odd PC
    StopAtOddAddress,   // a STOP ran at an odd address
};

struct HaltReason {
    HaltCause cause;
    // FaultInFault: the fault that halted (2 bus error, 3 address error);
    // UnfetchableHandler: the fault whose handler it is.
    uint8_t vector;
    // FaultInFault: the exception that was being taken when it came, and
    // whether it came while that one's frame was being stacked (else while
    // its vector was read).
    uint8_t takenVector;
    bool whileStacking;
    // FaultInFault: the 24-bit address of the access that faulted;
    // UnfetchableHandler: the handler's address; OddResetPC: the reset PC.
    uint32_t address;
    // Where the program was: the PC the first fault's frame holds (or would
    // have held); the reset PC; the STOP's own address. The halted state's
    // mark in cpu.pc is not part of it.
    uint32_t pc;
};

// The processor. One record per process: `cpu`, below.
struct CpuContext {
    // Bookkeeping of the current instruction: the cycles the last one took,
    // a mark that is 0 until the instruction's first callback returns, and
    // the pairing credit the last instruction left (0 or 4, cycles the next
    // may give back). Packed into 8 bytes, so that a handler records its
    // count and clears the mark with one host store of 4 bytes, and the
    // credit too with one of 8 (see recordCount in core.h).
    int16_t lastInstructionCycles;
    uint16_t ioMarker;
    int32_t pairingCredit;

    // The saved part, copied as one block by cpuGetContext / cpuSetContext.
    // Between slices a host may read and set the registers.
    RegionLists current;    // the set in use (the core copies one of the two below)
    RegionLists supervisor; // set by the host; then cpuRegionListsChanged
    RegionLists user;
    ResetHandler resetHandler; // null: a RESET instruction ends the slice (cpuExecute)
    uint32_t d[8];
    uint32_t a[8]; // a[7] is the active stack pointer
    uint32_t ASP;  // the inactive stack pointer
    uint32_t pc;   // all 32 bits; the bus sees the low 24
    int32_t Odometer; // cycles, the host's clock: see cpuReadOdometer
    // [0]: the pending levels and the stopped bit (kStoppedBit); [n]: the
    // vector of the request pending at level n.
    uint8_t interrupts[8];
    uint32_t sr;   // the status register (the condition codes are up to date between slices)
    // Every cycle run since the last cpuReset: it grows with Odometer (see
    // countCycles) but, unlike it, is never tripped, wrapped or set by the
    // machine. Read it with cpuCyclesSinceReset.
    uint64_t cycleCount;

    // Run-time fields of the running slice and of the access in progress:
    // the core's own.
    int32_t sliceLength;
    int32_t deferredCycles;
    uint32_t fetchLow;
    uint32_t fetchHigh;
    // The running slice's fetch record: 68000 PC = hostPC - fetchBase.
    // Kept here rather than in the slice: few instructions need it, and
    // every handler would otherwise hold a register for it.
    uintptr_t fetchBase;
    // fetchLow and fetchHigh as host positions (fetchBase added), set with
    // them: a branch tests its target where it lies, with no detour through
    // the 68000 address. Empty (low above high) when they are.
    uintptr_t fetchHostLow;
    uintptr_t fetchHostHigh;
    // The next three bytes ask for the loop's own dispatch of the next
    // instruction (see parkForLoop).
    uint8_t busErrorRequest;
    // Set when a bus or address error was raised during the current
    // instruction; handlers that must stop their data work read it.
    uint8_t accessFaulted;
    // The captured words differ from memory at prefetchPtr (see
    // prefetchWords): only then do the dispatch and the extension test need
    // them. While it is set the write fast ranges are empty, so that every
    // store walks and takes the capture in full.
    uint8_t captureLive;
    // Budget parked by parkForLoop (in deferredCycles too), and whether
    // there is any: the loop takes it back after the instruction.
    uint8_t parkedForLoop;
    int32_t loopParkedCycles;
    // Set with accessFaulted when that exception switched from user to
    // supervisor mode, so register steps of the faulting instruction on A7
    // go to the user stack pointer (now ASP) and leave the frame alone.
    uint8_t faultLeftUser;
    uint8_t runFlags;
    uint8_t tracePending;
    // A double bus or address fault, or a fault handler that cannot be
    // fetched: the processor halts at the end of the instruction.
    uint8_t haltPending;
    // Set by a bus or address error raised inside an instruction: until that
    // instruction ends, no store of it may land in [frameLow, frameTop), the
    // 24-bit range of the frames it stacked. Its writes then take the walk,
    // since the error emptied the write fast ranges.
    uint8_t framesGuarded;
    uint32_t frameLow;
    uint32_t frameTop;
    int32_t savedCycles;
    uintptr_t savedFetchBase;
    const uint8_t* savedHostPC;
    uint32_t accessAddress;
    const DataRegion* writeRegion;
    uint32_t faultAddress;
    // X in bit 0. An addition or a subtraction stores its working flags
    // whole, C being X: one store. The other bits are never read.
    uint32_t extend;
    // Kept in the slice's opcode while a slice runs; brought up to date here
    // by the bus and address error entry, the callback protocol and the exit.
    uint32_t ir;
    // The capture: the host position of the next instruction at the last
    // capturing store, and the two words there as that store found them.
    // A store that does not touch those words leaves them as memory holds
    // them, so then only the position is kept; the words are copied when
    // they may come to differ (a store into them, a callback, a plain
    // write, the end of the slice) and are valid while captureLive is set
    // or a slice is not running.
    const uint8_t* prefetchPtr;
    uint16_t prefetchWords[2];
    // The fast ranges of the current lists (memory.cpp keeps them).
    FastRanges fast;
    // Set where a halt is decided, never on an instruction's own path.
    HaltReason halt;
};

// The processor's state: one 68000 per process.
extern CpuContext cpu;

// Register n of D0-D7 then A0-A7, as brief extension words and MOVEM's
// masks number them: the two arrays lie one after the other.
inline uint32_t& registerByNumber(unsigned n) {
    static_assert(offsetof(CpuContext, a) == offsetof(CpuContext, d) + sizeof cpu.d);
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(&cpu) + offsetof(CpuContext, d))[n];
}

// The first and last fields of the saved part.
constexpr size_t kSavedBegin = offsetof(CpuContext, current);
constexpr size_t kSavedEnd = offsetof(CpuContext, cycleCount) + sizeof(uint64_t);

// The values the core keeps in locals for a whole slice. The 68000 PC is
// hostPC - cpu.fetchBase (all 32 bits).
struct Slice {
    const uint8_t* hostPC;
    // The remaining cycles of the slice less one: the slice goes on while it
    // is 0 or more, so that after a charge the subtraction's own sign decides
    // the dispatch, and after a rounded one the OR that rounds it (see
    // chargeRounded).
    int32_t cyclesLeft;
    // The opcode word in a host word, as the dispatch loads it: the tables it
    // indexes need no widening of it first.
    uintptr_t opcode;
    uint32_t flags;     // N bit 7, Z bit 6, C bit 0, V bit 8; other bits undefined, never read
};

// What sets busErrorRequest, accessFaulted or captureLive inside a slice
// parks budget, as a trace does, so that the threaded entries, which test
// nothing but the remaining cycles, hand the next dispatch to the loop; the
// loop takes the budget back at once (unlike a trace's or an interrupt
// request's, which end the slice). The parked part counts as not elapsed,
// like all of deferredCycles. It is a multiple of 4, so that rounded
// charges keep the grid of the real remaining count, and it leaves the count
// at -5 or below, so that a pairing credit (at most 4) given back later in
// the same instruction cannot make it non-negative again; a count already
// that low parks nothing.
inline void parkForLoop(Slice& s) {
    const int32_t park = s.cyclesLeft <= -5 ? 0 : (s.cyclesLeft + 8) & ~3;
    cpu.deferredCycles += park;
    cpu.loopParkedCycles += park;
    cpu.parkedForLoop = 1;
    s.cyclesLeft -= park;
}

inline void unparkForLoop(Slice& s) {
    s.cyclesLeft += cpu.loopParkedCycles;
    cpu.deferredCycles -= cpu.loopParkedCycles;
    cpu.loopParkedCycles = 0;
    cpu.parkedForLoop = 0;
}

// Where all of deferredCycles is taken back or dropped.
inline void forgetLoopParking() {
    cpu.loopParkedCycles = 0;
    cpu.parkedForLoop = 0;
}

constexpr uint32_t kFlagN = 0x80;
constexpr uint32_t kFlagZ = 0x40;
constexpr uint32_t kFlagC = 0x01;
constexpr uint32_t kFlagV = 0x100;

// The working flags of N, Z, C (as kFlagN/kFlagZ/kFlagC bits) and V (0 or 1).
inline uint32_t workingFlags(uint32_t nzc, uint32_t v) { return nzc | (v << 8); }

// kFlagN of a result at the operand size: its top bit shifted into place,
// with no test (a test on it becomes a branch on data).
template <int Size>
inline uint32_t nFlag(uint32_t r) { return (r >> (Size * 8 - 8)) & kFlagN; }

inline uint32_t slicePC(const Slice& s) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s.hostPC) - cpu.fetchBase);
}

// The odometer and the cycle times are 32-bit counts that wrap around after
// 2^32 cycles (about 9 minutes of emulated time): they are summed in
// unsigned arithmetic, which wraps by definition, and read back as signed.
constexpr int32_t addCycles(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// What the running slice has used so far, given its remaining cycles less
// one (parked budget counts as not elapsed).
inline int32_t sliceCyclesUsed(int32_t cyclesLeft) {
    return static_cast<int32_t>(static_cast<uint32_t>(cpu.sliceLength) - static_cast<uint32_t>(cpu.deferredCycles) -
                                static_cast<uint32_t>(cyclesLeft + 1));
}

// The cycle time now, as region callbacks see it: the odometer plus what the
// slice has used.
inline int32_t sliceCycleTime(const Slice& s) { return addCycles(cpu.Odometer, sliceCyclesUsed(s.cyclesLeft)); }

// Cycles that have elapsed: the odometer and the count since reset grow
// together (between slices, never per instruction).
inline void countCycles(int32_t cycles) {
    cpu.Odometer = addCycles(cpu.Odometer, cycles);
    cpu.cycleCount += static_cast<uint64_t>(static_cast<int64_t>(cycles));
}

// How a handler hands control back to the slice loop.
enum class Cont : uint8_t {
    cpuDispatchTail,  // the instruction is complete: on to the next one
    cpuSrWriteTail,   // SR was written: a new mask or T acts before the next one
    cpuSliceEnd,      // the handler has cut the slice (RTE)
    cpuExitUnhandled, // RESET without a reset hook
    // A handler's fast path (cpu/fast_path.h) found an access it does not
    // take: nothing of the instruction is done, and its general handler runs
    // it from the start. Never leaves the threaded entry.
    cpuGeneralPath,
};

using OpHandler = Cont (*)(Slice&);

} // namespace korvo
