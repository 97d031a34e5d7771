// The STE's DMA-sound page 0xFF8900-0xFF89FF: a 256-byte register image.
#pragma once
#include <cstdint>

#include "machine/io.h"

namespace korvo {

// The page's image: the register at offset n at index n.
extern uint8_t dmaSoundRegisters[256];

// The page handler (machine/io.h).
uint32_t dmaSoundPage(IoAccess access, uint32_t offset, uint32_t value, int32_t cycleTime);

// The registers as the RESET line leaves them.
void resetDmaSound();

} // namespace korvo
