// Machine reset and the hook of the RESET instruction.
#pragma once

namespace korvo {

// The chips' I/O registers: the MFP's, the video registers, the YM2149's
// mixer and volumes, DMA sound and the Blitter's image.
void resetIoRegisters();

// The CPU context's reset hook, called by the RESET instruction: resets the
// chips' I/O registers and touches nothing of the core.
void onResetInstruction();

// Puts the ROM's initial SSP and PC at address 0, resets the CPU (its result
// is not looked at: a halted CPU shows in cpuExecute) and drops its prefetch
// capture, resets the chips and the scheduler's frame, and starts the cycle
// count at 0.
void resetMachine();

// A power-on: RAM cleared, then resetMachine.
void resetMachineCold();

} // namespace korvo
