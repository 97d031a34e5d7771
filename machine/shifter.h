// The Shifter's register page 0xFF8200-0xFF82FF: a 256-byte register image;
// every write is logged as a raster event for the renderer.
#pragma once
#include <cstdint>

#include "machine/io.h"

namespace korvo {

// The page's image: the register at offset n at index n.
extern uint8_t shifterRegisters[256];

// The page handler (machine/io.h).
uint32_t shifterPage(IoAccess access, uint32_t offset, uint32_t value, int32_t cycleTime);

// The video base from its registers (high and middle bytes; the STE adds the
// low byte).
uint32_t videoBase();

// The registers as the RESET line leaves them.
void resetShifter();

} // namespace korvo
