// The YM2149's page 0xFF8800-0xFF88FF: a register select at 0xFF8800 (also
// where the selected register is read) and the data write at 0xFF8802,
// repeated every 4 bytes; the chip sits on the high byte of the bus.
#pragma once
#include <cstdint>

#include "machine/io.h"

namespace korvo {

// The sound chip's registers and its register select.
struct Ym2149State {
    uint8_t registers[16];
    uint8_t selected; // 16 and up select nothing
};

extern Ym2149State ym2149;

// The page handler (machine/io.h).
uint32_t ym2149Page(IoAccess access, uint32_t offset, uint32_t value, int32_t cycleTime);

// What the RESET line clears: the mixer and the three volumes.
void resetYm2149Sound();

} // namespace korvo
