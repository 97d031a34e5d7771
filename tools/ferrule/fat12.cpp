/*
 * Packs 12-bit entries in pairs: entry n starts at byte n * 3 / 2, an odd one in that byte's high
 * nibble.
 */
#include "tools/ferrule/fat12.h"

namespace ferrule {

unsigned fatEntry(std::span<const uint8_t> fat, unsigned cluster) {
    const size_t at = size_t(cluster) * 3 / 2;
    const unsigned pair = fat[at] | unsigned(fat[at + 1]) << 8;
    return cluster & 1 ? pair >> 4 : pair & 0xFFF;
}

void setFatEntry(std::span<uint8_t> fat, unsigned cluster, unsigned value) {
    const size_t at = size_t(cluster) * 3 / 2;
    value &= 0xFFF;
    if (cluster & 1) {
        // The low nibble belongs to the even entry before and is kept.
        fat[at] = uint8_t((fat[at] & 0x0F) | value << 4);
        fat[at + 1] = uint8_t(value >> 4);
    } else {
        fat[at] = uint8_t(value);
        fat[at + 1] = uint8_t((fat[at + 1] & 0xF0) | value >> 8);
    }
}

void writeFatHead(std::span<uint8_t> fat, uint8_t mediaByte) {
    setFatEntry(fat, 0, 0xF00 | mediaByte);
    setFatEntry(fat, 1, kEndOfChain);
}

// From 5, a count of 3 links 5 to 6, 6 to 7 and ends at 7; a count of 0 writes nothing.
void chainClusters(std::span<uint8_t> fat, unsigned first, unsigned count) {
    for (unsigned i = 1; i < count; ++i)
        setFatEntry(fat, first + i - 1, first + i);
    if (count)
        setFatEntry(fat, first + count - 1, kEndOfChain);
}

} // namespace ferrule
