// Watching the core run, for tools: an instruction observer told of every
// instruction before and after it runs (PC, opcode, cycle times, SR; the
// other registers are in `cpu`), which may end the slice at an instruction
// boundary, and an access observer told of every data access on the bus with
// its cycle time. A trace, a profiler, a debugger and the fuzzer build on
// them.
//
// Both are off unless a tool installs them, and then cost a plain run
// nothing: the instruction observer swaps the threaded dispatch table for
// one whose entries call the hooks around the plain handler (the core's own
// table comes back when it is removed), and the access observer empties the
// cached fast ranges, so that every access takes the region-list walk, the
// path that the fast ranges only shortcut, where the observer is called.
// Neither changes the emulated timing: every instruction takes the cycles it
// takes in a plain run, and every access happens at the same cycle time.
//
// Instruction fetches are not data accesses: the access observer does not
// see them (the instruction observer gives the instruction's words).
#pragma once
#include <cstdint>

namespace korvo {

// One instruction, as the hooks see it. Cycle times are in the units of
// cpuReadOdometer (the odometer plus what the running slice has used), so
// they match the cycle times that region callbacks receive.
struct InstructionStep {
    uint32_t pc;        // address of the operation word, all 32 bits as the core keeps the PC
    uint16_t opcode;    // the operation word as dispatched (a captured prefetch word where it differs from memory)
    uint32_t startSR;   // SR as the instruction found it
    int32_t startTime;  // cycle time at its start
    // Set for the after hook only.
    uint32_t nextPC;    // the PC after it (the handler's, when it raised an exception)
    uint32_t endSR;
    // Cycle time at its end. An instruction that stops the processor (STOP)
    // ends after its own cycles; the rest of the slice then passes stopped.
    int32_t endTime;
    // Host position of the operation word in the fetch record, valid during
    // the hook only; read the words with instructionWord.
    const uint8_t* host;
};

// Word i of the instruction (0 the operation word, 1.. its extension words
// in order) as it would be fetched when the instruction starts: a captured
// prefetch word where it differs from memory. Read in the before hook: the
// instruction may change its own words. At most 8 words (the fetch records'
// guard strip lies beyond any record).
uint16_t instructionWord(const InstructionStep& step, unsigned i);

enum class ObserverVerdict : uint8_t {
    Run,  // go on
    Stop, // end the slice here
};

struct InstructionObserver {
    // Before an instruction runs. Stop ends the slice before it, the PC on
    // it, nothing of it done; the next slice starts with it (whose before
    // hook is then called again: a debugger steps over its own breakpoint).
    // May be null.
    ObserverVerdict (*before)(InstructionStep& step, void* context);
    // After it ran. Stop ends the slice after it; a trace or an interrupt
    // that falls due at that boundary is taken before the slice ends, as at
    // any slice end. May be null.
    ObserverVerdict (*after)(InstructionStep& step, void* context);
    void* context;
    // Which instructions the hooks see. Neither filter given: all. The
    // opcode filter alone: the instructions whose opcode it accepts. The
    // address filter, a bitmap of kObservedAddressBits bits indexed by bits
    // 16-1 of the PC: the instructions whose bit is set (at that address, or
    // at one a multiple of 128 KB away: the hooks tell them apart), and
    // with an opcode filter too, also those whose opcode it accepts (a
    // debugger's breakpoints and a tool's watch on STOP). The others run at
    // nearly the core's own speed and are only counted. The bitmap stays
    // the tool's; it may change bits between slices and from the hooks.
    bool (*observes)(uint16_t opcode);
    const uint64_t* addresses;
};

constexpr uint32_t kObservedAddressBits = 1u << 16;

// The bit of a PC in InstructionObserver::addresses.
inline uint32_t observedAddressBit(uint32_t pc) { return (pc >> 1) & (kObservedAddressBits - 1); }

// Installs an observer, or with null removes it and puts the core's own
// dispatch back. Between slices only. The observer is copied. A later
// cpuBuildOpcodeTable keeps it in place.
void cpuSetInstructionObserver(const InstructionObserver* observer);
bool cpuObservingInstructions();

// While an observer is installed every instruction that runs is counted,
// observed or not (an instruction its before hook stopped does not count):
// the count since the last reset. Between slices, or from a hook.
uint64_t cpuObservedInstructions();
void cpuResetObservedInstructions();

// ---- data accesses on the bus ----

struct BusAccess {
    uint32_t address;  // 24 bits
    uint32_t value;    // the byte or word read (as the read returns it) or written
    int32_t cycleTime; // as a region callback would see it
    uint8_t size;      // 1 or 2: a long is two word accesses, the second 4 cycles after the first
    bool write;
    // The access ended in a bus error: a callback asked for one, or no
    // record took a write.
    bool busError;
};

using AccessObserver = void (*)(const BusAccess& access, void* context);

// Installs an access observer (null: off). Between slices only. Reads and
// writes made by the host through peekWord and pokeByte are not bus
// accesses and are not reported; an interrupt's entry taken by
// cpuFlushInterrupts is.
void cpuSetAccessObserver(AccessObserver observer, void* context);
bool cpuObservingAccesses();

// ---- exception entries ----

// What failed in a bus or address error (the frame's status word does not
// say: its read/write and instruction bits are always clear).
enum class FaultAccess : uint8_t {
    None,  // another exception, or a bus error asked for outside any access
           // (by a RESET's hook, or by a callback that peekWord reached)
    Read,  // a data read
    Write, // a data write
    Fetch, // the instruction at the stacked PC, which no fetch record holds
};

// One exception as it is taken: its frame stacked, the handler's address
// read. A bus or address error inside an instruction is told at once; the
// instruction then runs on as the core's rules say (and may take another).
struct ExceptionEntry {
    uint8_t vector;     // 0-255
    FaultAccess access; // bus and address errors; None for the others
    uint8_t frameBytes; // 14: a bus or address error's frame; 6: the others'
    // False when a bus or address error came while this frame was stacked
    // (a double fault): the processor halts at the end of the instruction
    // (cpuHaltReason says why).
    bool stacked;
    uint16_t opcode;    // the operation word of the instruction that raised
                        // it; of the last one run for an exception taken
                        // between instructions or at a fetch
    uint32_t address;   // Read and Write: the access's 24-bit address; Fetch: the PC
    uint32_t handler;   // the vector's long: the handler's address, the new PC
    uint32_t frame;     // A7 after the entry, where the frame begins
    uint32_t stackedPC; // as the frame holds it (all 32 bits)
    uint16_t stackedSR; // SR before the exception, as the frame holds it
    int32_t cycleTime;  // when its processing began, as callbacks see it
};

// Run goes on. Stop ends the running slice at the handler: after the
// instruction that raised the exception (which first runs on), or at once
// for one taken between instructions (an interrupt, a trace, a bus error at
// a fetch); no interrupt or trace is taken at that end, and nothing of the
// handler runs. Outside a slice (cpuFlushInterrupts) Stop does nothing.
using ExceptionObserver = ObserverVerdict (*)(const ExceptionEntry& entry, void* context);

// Installs an exception observer (null: off). Between slices only. It costs
// a plain run nothing until an exception is taken.
void cpuSetExceptionObserver(ExceptionObserver observer, void* context);

} // namespace korvo
