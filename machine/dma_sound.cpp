/*
 * Backs a page with plain bytes: a read returns what was last written, or the zero left by a
 * reset, and ioByteWise splits a word into two byte accesses.
 */
#include "machine/dma_sound.h"

#include <cstring>

namespace korvo {

uint8_t dmaSoundRegisters[256];

namespace {

uint32_t readByte(uint32_t offset, int32_t) { return dmaSoundRegisters[offset]; }
void writeByte(uint32_t offset, uint32_t value, int32_t) {
    dmaSoundRegisters[offset] = static_cast<uint8_t>(value);
}

} // namespace

uint32_t dmaSoundPage(IoAccess access, uint32_t offset, uint32_t value, int32_t cycleTime) {
    return ioByteWise(access, offset, value, cycleTime, &readByte, &writeByte);
}

void resetDmaSound() { std::memset(dmaSoundRegisters, 0, sizeof dmaSoundRegisters); }

} // namespace korvo
