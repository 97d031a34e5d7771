/*
 * Keeps 256 bytes of register storage and zeroes them on reset.
 */
#include "machine/blitter.h"

#include <cstring>

namespace korvo {

uint8_t blitterRegisters[256];

void resetBlitter() { std::memset(blitterRegisters, 0, sizeof blitterRegisters); }

} // namespace korvo
