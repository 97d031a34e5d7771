// The Blitter's register image (page 0xFF8A00). The machine emulates no
// Blitter: its page answers every access with a bus error, so nothing reads
// or writes this image yet beyond the reset.
#pragma once
#include <cstdint>

namespace korvo {

extern uint8_t blitterRegisters[256];

// Clears the image.
void resetBlitter();

} // namespace korvo
