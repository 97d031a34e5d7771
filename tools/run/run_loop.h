// korvo-run's run loop: slices of the core until the program ends, a limit
// is reached or a watcher asks for a pause, with exact cycle and
// instruction counts.
#pragma once
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/run/symbols.h"
#include "tools/run/target.h"
#include "tools/run/watch.h"

namespace korvo::run {

enum class EndKind : uint8_t {
    Stopped,          // STOP, and no interrupt can come to end it
    Exited,           // the program wrote its exit status to the console port
    NoHandler,        // an exception whose vector holds 0: the program has no handler for it
    Halted,           // the processor halted (a double fault, a handler that cannot be fetched)
    CycleLimit,       // --max-cycles
    InstructionLimit, // --max-instructions
    Interrupted,      // Ctrl-C
    Killed,           // GDB's kill
    Paused,           // a watcher asked for a pause; run again to go on
};

struct RunEnd {
    EndKind kind = EndKind::Stopped;
    int exitStatus = 0; // Exited
    // NoHandler: the exception, taken (its frame stacked, the PC 0). Halted:
    // the one the halt came from (whose frame could not be stacked, or whose
    // handler cannot be fetched), when one did.
    std::optional<ExceptionEntry> exception = {};
    HaltReason halt = {}; // Halted
};

// The run so far. The counts are exact: cycles to the end of the last
// instruction (a final STOP's own end; an exception's entry included),
// instructions run.
struct RunState {
    uint64_t cycles = 0;
    uint64_t instructions = 0;
    uint64_t maxCycles = 0; // 0: none
    // Where the last instruction ended: the limit is reached by an
    // instruction, never by time that passes stopped.
    uint64_t lastEnd = 0;
    // The ST machine, stopped: where the STOP ended (a frame's worth of
    // cycles without an interrupt to end it ends the run).
    bool waiting = false;
    int64_t stopEnd = 0;
    // Flat RAM: what remains of the slice a debugger's stop paused.
    int32_t carriedBudget = 0;
};

// Set by korvo-run's SIGINT handler: the loop ends at the next slice.
extern volatile std::sig_atomic_t interruptRequested;

// Runs from where the processor stands until an end. The watch's observers
// must be installed.
RunEnd runProgram(const Target& target, Watch& watch, RunState& state);

// One line, in words: how the run ended and where (places named by the
// program's symbols).
std::string describeEnd(const RunEnd& end, const RunState& state, const SymbolTable& symbols);

// The registers, four lines.
std::string describeRegisters();

} // namespace korvo::run
