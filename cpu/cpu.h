// The 68000 core's interface to the machine, the front end and the tools.
#pragma once
#include "cpu/context.h"

namespace korvo {

constexpr int kSliceDone = static_cast<int>(0x80000000u);

// Runs one slice of the given budget. Returns kSliceDone, -1 when the
// processor is halted, or the 24-bit address of a RESET that found no hook.
int cpuExecute(int cycles);

// Ends the running slice after the current instruction. Returns 0.
int cpuReleaseTimeslice();

// Outside a slice, takes at most one due interrupt.
void cpuFlushInterrupts();

// level 1..7; vector 0..255, -1 autovector, -2 spurious.
// Returns 0 accepted, 1 already pending, 2 bad arguments.
int cpuRequestInterrupt(int level, int vector);

// Returns 0 done, 1 refused or no fetch region at 0 (halted), -1 odd reset PC (halted).
int cpuReset();

// For region callbacks: raise a bus error when the callback returns.
void cpuRequestBusError();

// Tells the core that region lists were installed or switched, or that the
// bounds of a record changed (the screen window each frame, the RAM size,
// the ROM area). Between slices.
void cpuRegionListsChanged();

// Fills the opcode table; call once before the first reset. Returns 0.
int cpuBuildOpcodeTable();

// Host access.
int cpuGetContextSize();
int cpuGetContext(void* block);
int cpuSetContext(const void* block);
uint32_t peekWord(uint32_t address);
int pokeByte(uint32_t address, int value);
int32_t cpuReadOdometer();
int32_t cpuTripOdometer();
int32_t cpuControlOdometer(int trip);
uint32_t cpuReadPC();

// Run states.
inline bool cpuIsStopped() { return (cpu.interrupts[0] & kStoppedBit) && !(cpu.pc & 1); }
inline bool cpuIsHalted() { return (cpu.interrupts[0] & kStoppedBit) && (cpu.pc & 1); }

// Instruction-stream reads run ahead of the PC without bound checks. Every
// host block that a fetch record maps must be followed by this many bytes
// of 0xFF so that no read leaves host memory.
constexpr size_t kGuardBytes = 256;

} // namespace korvo
