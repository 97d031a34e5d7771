// What the debugger stops on: breakpoints (addresses of instructions, never
// written into emulated memory), watchpoints (ranges of data addresses and
// the accesses that trigger them) and breaks on exception vectors, among
// them the interrupt classes. A plain record the stub fills and the run
// loop consults before each instruction.
#pragma once
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cpu/observe.h"

namespace korvo {

enum class WatchKind : uint8_t { Write, Read, Access };

struct Watchpoint {
    uint32_t address; // 24-bit
    uint32_t length;  // bytes, at least 1
    WatchKind kind;
};

class DebugPoints {
public:
    // Bounds on what a client may set, so that a stub answers a flood of
    // requests with errors instead of growing without end.
    static constexpr size_t kMaxBreakpoints = 4096;
    static constexpr size_t kMaxWatchpoints = 64;
    static constexpr uint32_t kMaxWatchLength = 0x10000;

    // Both idempotent. insert returns false when the table is full.
    bool insertBreakpoint(uint32_t address);
    void removeBreakpoint(uint32_t address);

    // The first test is one bit of a table indexed by the address's low
    // bits: with no breakpoint near, it costs one load.
    bool isBreakpoint(uint32_t pc) const {
        const uint32_t bit = observedAddressBit(pc);
        if (!(filter[bit >> 6] >> (bit & 63) & 1))
            return false;
        return isBreakpointExact(pc & 0xFFFFFF);
    }
    bool hasBreakpoints() const { return !breakpoints.empty(); }
    // That table, in the layout of the instruction observer's address filter:
    // only instructions at or near a breakpoint need to be seen.
    const uint64_t* addressFilter() const { return filter; }

    // insert returns false when the table is full or the range is empty or
    // too long; remove takes the same address, length and kind.
    bool insertWatchpoint(const Watchpoint& w);
    void removeWatchpoint(const Watchpoint& w);
    const std::vector<Watchpoint>& watchpoints() const { return watches; }

    // Breaks on exception vectors (0-255): the stop comes before the first
    // instruction of the handler.
    std::bitset<256> vectorBreaks;

    void clearBreakpointsAndWatchpoints();

private:
    uint64_t filter[kObservedAddressBits / 64] = {};
    std::vector<uint32_t> breakpoints; // sorted, 24-bit
    std::vector<Watchpoint> watches;

    bool isBreakpointExact(uint32_t a) const;
    void rebuildFilter();
};

} // namespace korvo
