// The STE's DMA-sound page 0xFF8900-0xFF89FF: a 256-byte register image.
#pragma once
#include <cstdint>

#include "machine/io.h"

namespace korvo {

extern uint8_t dmaSoundRegisters[256];

uint32_t dmaSoundPage(IoAccess access, uint32_t offset, uint32_t value, int32_t cycleTime);

void resetDmaSound();

} // namespace korvo
