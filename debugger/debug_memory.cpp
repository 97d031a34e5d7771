/*
 * Walks the supervisor's byte lists up to the record whose low is kRegionEnd, taking a null list
 * as empty, and touches host memory only through records without a handler.
 */
#include "debugger/debug_memory.h"

#include "cpu/cpu.h"

namespace korvo {

namespace {

constexpr uint32_t kAddressMask = 0xFFFFFF;

bool holds(const DataRegion& r, uint32_t a) { return a >= r.low && a <= r.high; }

} // namespace

std::optional<uint8_t> debugReadByte(uint32_t address) {
    const uint32_t a = address & kAddressMask;
    for (const DataRegion* r = cpu.supervisor.readByte; r && r->low != kRegionEnd; ++r) {
        if (!holds(*r, a))
            continue;
        // The first record answers a read, as for the 68000.
        if (r->handler)
            return std::nullopt;
        // The two bytes of each 16-bit word lie swapped in host memory: offset 4 is at
        // hostBase[5], offset 5 at hostBase[4].
        return r->hostBase[(a - r->low) ^ 1];
    }
    return std::nullopt;
}

bool debugWriteByte(uint32_t address, uint8_t value) {
    const uint32_t a = address & kAddressMask;
    bool stored = false;
    for (const DataRegion* r = cpu.supervisor.writeByte; r && r->low != kRegionEnd; ++r) {
        if (holds(*r, a) && !r->handler) {
            r->hostBase[(a - r->low) ^ 1] = value;
            stored = true;
        }
    }
    return stored;
}

bool debugCanWrite(uint32_t address, uint32_t length) {
    // Each address is masked by itself, so a range running past 0xFFFFFF continues at 0. A length
    // of 0 gives true.
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t a = (address + i) & kAddressMask;
        bool direct = false;
        for (const DataRegion* r = cpu.supervisor.writeByte; r && r->low != kRegionEnd && !direct; ++r)
            direct = holds(*r, a) && !r->handler;
        if (!direct)
            return false;
    }
    return true;
}

} // namespace korvo
