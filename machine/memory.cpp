/*
 * Initialises the machine's memory block and moves data into and out of its word-swapped layout.
 */
#include "machine/memory.h"

#include <cstring>

#include "cpu/memory.h"

namespace korvo {

MemoryBlock memoryBlock;

void initMemoryBlock() {
    std::memset(memoryBlock.ram, 0, sizeof memoryBlock.ram);
    std::memset(memoryBlock.ramGuard, 0xFF, sizeof memoryBlock.ramGuard);
    std::memset(memoryBlock.rom, 0xFF, sizeof memoryBlock.rom);
    std::memset(memoryBlock.romGuard, 0xFF, sizeof memoryBlock.romGuard);
    std::memset(memoryBlock.cartridge, 0xFF, sizeof memoryBlock.cartridge);
    std::memset(memoryBlock.cartridgeGuard, 0xFF, sizeof memoryBlock.cartridgeGuard);
}

void copyToSwapped(uint8_t* dest, const uint8_t* source, size_t count) {
    // The bytes of each pair trade places, so 12 34 is stored as 34 12. The bound leaves an odd
    // last byte to the branch below.
    for (size_t i = 0; i + 1 < count; i += 2) {
        dest[i] = source[i + 1];
        dest[i + 1] = source[i];
    }
    // With a count of 3, source byte 2 lands in dest[3] and the filler in dest[2], so dest needs
    // room for count + 1 bytes.
    if (count & 1) {
        dest[count] = source[count - 1];
        dest[count - 1] = 0xFF;
    }
}

uint16_t ramWord(uint32_t address) { return hostWord(memoryBlock.ram + address); }
void setRamWord(uint32_t address, uint16_t value) { hostPutWord(memoryBlock.ram + address, value); }
uint32_t ramLong(uint32_t address) { return hostLong(memoryBlock.ram + address); }

} // namespace korvo
