// The 68000 core's interface to the host: the machine, the front end, the
// tools, or any program that embeds the core (see docs/embedding.md).
//
// One core per process: the whole processor state is the global record
// `cpu` (cpu/context.h) and the opcode table is global too, so a program runs
// one 68000 at a time. Several emulated machines can take turns on it by
// saving and restoring the context block (cpuGetContext / cpuSetContext)
// between slices. Nothing here is thread-safe: every call, and every region
// callback the core makes, runs on the one thread that calls cpuExecute; a
// second thread may only touch the core while the first is known to be
// outside it (with a lock of the host's own).
//
// Cycles are 68000 clock cycles (8 MHz on the ST). Addresses are 68000
// addresses: the core keeps the PC with all 32 bits, and the bus sees their
// low 24.
#pragma once
#include "cpu/context.h"

namespace korvo {

// The result of a slice that ran as asked (or that a stopped processor let
// pass).
constexpr int kSliceDone = static_cast<int>(0x80000000u);

// ---- start-up ---------------------------------------------------------------

// Fills the opcode table that routes each of the 65,536 operation words to
// its handler. Call it once at start-up, after installing the region lists
// and before the first cpuReset; calling it again does no harm. Returns 0.
int cpuBuildOpcodeTable();

// The processor's reset: clears D0-D7, A0-A7 and the inactive stack pointer,
// sets SR to 0x2700, makes the supervisor region lists current, clears the
// pending interrupts and the stop, sets the count of cpuCyclesSinceReset to
// 0, and loads SSP and PC from the longs at 0 and 4 of the supervisor fetch
// record that starts at address 0. A reset that finds that record also
// drops what the program before it left for its next instruction: a bus
// error waiting for the next fetch (cpuRequestBusError, a PC that left every
// fetch record), the prefetched words and the pairing with the instruction
// before, so the first instructions run as on a machine that ran nothing
// before. It leaves the Odometer, the interrupt vectors and memory alone,
// and charges no cycles. Between slices only.
// Returns 0 when the processor is ready to run; 1 when refused (called
// inside a slice, or no region lists installed: nothing changes) or when no
// fetch record starts at 0 (the processor is halted); -1 when the reset PC
// is odd (halted).
int cpuReset();

// ---- running ----------------------------------------------------------------

// Runs one slice of `cycles` cycles (0 to 2^30; 0 runs exactly one
// instruction): instructions run while the budget lasts, the last one may
// overshoot it (the Odometer counts the overshoot). A slice ends early after
// the instruction in which a callback called cpuReleaseTimeslice, after an
// RTE, after the first instruction of a bus error handler for a PC that no
// fetch record holds; and interrupts requested during the slice are taken at
// the end of the instruction that requested them. A stopped processor (STOP)
// runs nothing and lets the whole budget pass. Returns kSliceDone; -1 when
// the processor is halted (a double bus or address error, an odd reset PC;
// only cpuReset ends it); or, for a RESET instruction when no reset hook is
// installed, the instruction's 24-bit address (the PC is left on it). The
// cycles the slice used are the growth of cpuCyclesSinceReset.
int cpuExecute(int cycles);

// Runs slices until at least `cycles` cycles have passed since the call,
// whatever ends a slice early, and returns kSliceDone; or stops at the first
// result of cpuExecute that is not kSliceDone and returns it (halted, or a
// RESET without a hook). The cycles actually run (at least `cycles` unless
// it stopped early; an instruction may overshoot) are the growth of
// cpuCyclesSinceReset. Every budget it gives cpuExecute is a multiple of 4,
// so any `cycles` keeps the 4-cycle grid where the last instruction left it:
// a program run in calls of 1,001 cycles runs each instruction in the cycles
// it takes in one call, and a stopped processor lets time pass in whole bus
// cycles (cpuRunCycles(5) passes 8). A `cycles` of 0 or less runs nothing.
// Nothing of the host runs between the slices: a host with events to
// schedule runs its own loop of cpuExecute calls.
int cpuRunCycles(int64_t cycles);

// From a region callback: ends the running slice after the current
// instruction; the Odometer gains only the cycles used. Outside a slice it
// does nothing. Returns 0.
int cpuReleaseTimeslice();

// ---- interrupts and bus errors ----------------------------------------------

// Requests an interrupt at `level` (1 to 7) with `vector` (0 to 255; -1 the
// level's autovector 24 + level; -2 the spurious vector 24). It is taken at
// the next check (the end of the current instruction inside a slice, the
// start of the next slice, or cpuFlushInterrupts) when the level is 7 or
// above the SR's mask; until then it stays pending, one per level. A due
// level ends a STOP; a halted processor stays halted. Callable between slices
// and from region callbacks. Returns 0 accepted, 1 the level is already
// pending (nothing changes), 2 bad arguments (nothing changes).
int cpuRequestInterrupt(int level, int vector);

// Outside a slice: takes at most one due interrupt (stacking its frame and
// loading the handler's address into the PC; 56 cycles are added to the
// Odometer) without running an instruction. Inside a slice, or when the
// processor is halted or nothing is due, it does nothing.
void cpuFlushInterrupts();

// From a region callback: the access that called it ends in a bus error
// (the 68000's bus error exception, 56 cycles) once the callback returns.
// Called between slices (from peekWord's callback) the request stays
// pending until the next slice fetches an instruction.
void cpuRequestBusError();

// From a region callback: charges `cycles` wait states to the instruction
// that made the access; they delay its later accesses and add to its total.
// What the total does then is the family's way of charging (the list is in
// docs/embedding.md):
// - MOVE (but MOVEA), TST, OR, SUB, CMP into a data register, EOR, AND,
//   ADD, the shifts and rotates of a memory word and RTE charge per access,
//   as do the entries of an interrupt or a trace: the wait states add as
//   they are (MOVE.W D0,abs.L takes 16, 17, 18, 19, 20 cycles for 0 to 4),
//   so a count that is no multiple of 4 leaves the instruction off the
//   4-cycle grid, and the per-access ones after it, until another ends on it;
// - every other instruction rounds its count and the wait states together up
//   to the grid: 1 to 4 wait states on one access of CLR.W cost 4.
// The ST's own devices charge in steps of 4, which keeps the grid. Between
// slices the charge is dropped.
inline void cpuChargeWaitStates(int cycles) { cpu.savedCycles -= cycles; }

// From a region callback: true on the first callback access of the current
// instruction (the ST charges some I/O wait states once per instruction).
inline bool cpuFirstCallbackOfInstruction() { return cpu.ioMarker == 0; }

// ---- memory map -------------------------------------------------------------

// Tells the core that the region lists were installed or switched, or that
// the bounds of a record changed (a moved window, a new RAM size): the core
// keeps cached bounds of the fetch record and of the direct data records.
// Between slices only.
void cpuRegionListsChanged();

// Instruction-stream reads run ahead of the PC without bound checks. Every
// host block that a fetch record maps must be followed by this many bytes of
// 0xFF (the guard strip): a program that runs off the end of its block then
// reads 0xFFFF words, which the 68000 takes as a line-F exception, and never
// reads beyond host memory.
constexpr size_t kGuardBytes = 256;

// ---- the host's view between slices ----------------------------------------

// The size in bytes of the context block: the saved part of the processor's
// state (region list sets, reset hook, D0-D7, A0-A7, the inactive stack
// pointer, PC, Odometer, interrupt bytes, SR and the count since reset),
// then what the core keeps from one instruction to the next: for the bus
// timing, the prefetched words of the next instruction, the pairing credit
// and the count a taken short branch pairs with; for a bus error at the
// next fetch, a request waiting for it and the opcode and access address its
// frame stacks. A restored block goes on exactly where it was taken.
int cpuGetContextSize();

// Copies the context block into `block` (cpuGetContextSize() bytes).
// Returns 0.
int cpuGetContext(void* block);

// Loads the context from `block` as cpuGetContext wrote it, in this process
// and this build (the block holds host pointers: the region lists and the
// reset hook must still be valid). Checks nothing; between slices only.
// Returns 0.
int cpuSetContext(const void* block);

// The word at `address` (low 24 bits; even) through the supervisor word-read
// list, whatever the processor's mode: the stored word, or the result of the
// record's read callback (called with the cycle time). No exception, no
// cycles. Returns the word in the low 16 bits with the upper 16 clear; when
// no record holds the address, 0xFFFFFFFF (all 32 bits set), so a caller
// tells it from a stored 0xFFFF.
uint32_t peekWord(uint32_t address);

// Writes the low byte of `value` at `address` (low 24 bits) through the
// first record of the supervisor byte-write list that holds it (calling its
// write callback, if it has one). No exception, no cycles. Returns 0, or -1
// when no record holds the address (nothing written).
int pokeByte(uint32_t address, int value);

// The cycle time now: the Odometer plus the cycles the running slice has
// used (from a region callback); between slices the Odometer itself. A
// signed 32-bit count that wraps around after 2^32 cycles (defined: it is
// computed modulo 2^32). The machine keeps it as the cycle time within the
// frame.
int32_t cpuReadOdometer();

// Returns cpuReadOdometer(), then restarts the count at 0, so that the cycle
// time right after the call is 0 and every later cycle of the running slice
// counts from there. cpuCyclesSinceReset is not affected.
int32_t cpuTripOdometer();

// cpuTripOdometer() when `trip` is non-zero, else cpuReadOdometer().
int32_t cpuControlOdometer(int trip);

// Every cycle run since the last cpuReset (or since start-up), the running
// slice's so far included when called from a callback: it grows with the
// Odometer but is never tripped and never wraps in practice (2^64 cycles).
uint64_t cpuCyclesSinceReset();

// The 68000 PC, all 32 bits. From a region callback (or the reset hook): the
// address of the word after the last instruction word fetched before the
// access.
uint32_t cpuReadPC();

// ---- run states -------------------------------------------------------------

// Stopped by a STOP instruction: each cpuExecute lets its budget pass until
// an interrupt is taken (a due cpuRequestInterrupt, cpuFlushInterrupts) or
// cpuReset.
inline bool cpuIsStopped() { return (cpu.interrupts[0] & kStoppedBit) && !(cpu.pc & 1); }

// Halted (a double bus or address error, an exception handler that cannot
// be fetched, an odd reset PC): nothing runs until cpuReset.
inline bool cpuIsHalted() { return (cpu.interrupts[0] & kStoppedBit) && (cpu.pc & 1); }

// Why a halted processor halted, in the fields of HaltReason (cpu/context.h):
// a fault while another was being taken (which, at what address, while
// stacking the other's frame or reading its vector), a bus or address error
// handler that cannot be fetched, a reset with no vectors at 0 or an odd
// reset PC, a STOP at an odd address; and the PC where the program was. The
// halted state's mark, the odd PC that cpu.pc then holds, is not a place
// the program was at: report the reason's PC instead. Cause None when the
// processor is not halted, or a context block halted it.
inline HaltReason cpuHaltReason() { return cpuIsHalted() ? cpu.halt : HaltReason{}; }

} // namespace korvo
