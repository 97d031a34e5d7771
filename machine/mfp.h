// The MFP 68901's register page 0xFFFA00-0xFFFAFF: a 256-byte register
// image, its 24 registers at the odd offsets 0x01-0x2F, and the interrupt
// logic that the scheduler raises as level 6.
#pragma once
#include <cstdint>

#include "machine/io.h"

namespace korvo {

// Offsets of the registers within the page.
enum MfpRegister : uint32_t {
    kMfpGpip = 0x01, kMfpAer = 0x03, kMfpDdr = 0x05,
    kMfpIera = 0x07, kMfpIerb = 0x09, kMfpIpra = 0x0B, kMfpIprb = 0x0D,
    kMfpIsra = 0x0F, kMfpIsrb = 0x11, kMfpImra = 0x13, kMfpImrb = 0x15, kMfpVr = 0x17,
    kMfpLastRegister = 0x2F,
};

// Vector register bit 3: in-service bits are set when an interrupt is taken
// and cleared by the program (software end of interrupt).
constexpr uint8_t kMfpSoftwareEoi = 0x08;

// The page's image: register n at offset n.
extern uint8_t mfpRegisters[256];

// The page handler (machine/io.h).
uint32_t mfpPage(IoAccess access, uint32_t offset, uint32_t value, int32_t cycleTime);

// A word write: above the registers (offset 64 and up) it requests a bus
// error; below, its low byte goes to the register at offset + 1.
void mfpWriteWord(uint32_t offset, uint32_t value, int32_t cycleTime);

// A byte write to the register at an odd offset. A write that makes an
// interrupt due ends the slice, so the scheduler raises it after the
// writing instruction.
void mfpWriteRegister(uint32_t offset, uint8_t value);

// The source (15 highest .. 0) that the MFP presents to the CPU: pending,
// unmasked and above every source in service; -1 when none.
int mfpPendingSource();

// The vector the MFP supplies for a source.
int mfpVector(int source);

// The CPU accepted the source's interrupt: pending cleared, in service set
// in software end-of-interrupt mode.
void mfpAcknowledge(int source);

// The registers as the RESET line leaves them.
void resetMfp();

} // namespace korvo
