/*
 * Keeps breakpoints in a sorted vector behind a bit filter, and watchpoints in a small unsorted
 * vector. A clear filter bit rules a breakpoint out, while a set one only leads to the binary
 * search. Every change to the breakpoints must therefore update the filter too, or isBreakpoint
 * would miss one.
 */
#include "debugger/debug_points.h"

#include <algorithm>

namespace korvo {

bool DebugPoints::insertBreakpoint(uint32_t address) {
    const uint32_t a = address & 0xFFFFFF;
    const auto it = std::lower_bound(breakpoints.begin(), breakpoints.end(), a);
    if (it != breakpoints.end() && *it == a)
        return true;
    // Tested after the duplicate search, so setting an existing breakpoint again succeeds even
    // when the table is full.
    if (breakpoints.size() >= kMaxBreakpoints)
        return false;
    breakpoints.insert(it, a);
    const uint32_t bit = observedAddressBit(a);
    // Bit 70, for example, is bit 6 of filter[1].
    filter[bit >> 6] |= uint64_t{1} << (bit & 63);
    return true;
}

void DebugPoints::removeBreakpoint(uint32_t address) {
    const uint32_t a = address & 0xFFFFFF;
    const auto it = std::lower_bound(breakpoints.begin(), breakpoints.end(), a);
    if (it == breakpoints.end() || *it != a)
        return;
    breakpoints.erase(it);
    // Another breakpoint may share the removed one's bit, so the filter is built again instead of
    // clearing that bit.
    rebuildFilter();
}

bool DebugPoints::isBreakpointExact(uint32_t a) const {
    return std::binary_search(breakpoints.begin(), breakpoints.end(), a);
}

void DebugPoints::rebuildFilter() {
    std::fill(std::begin(filter), std::end(filter), 0);
    for (const uint32_t a : breakpoints) {
        const uint32_t bit = observedAddressBit(a);
        filter[bit >> 6] |= uint64_t{1} << (bit & 63);
    }
}

bool DebugPoints::insertWatchpoint(const Watchpoint& w) {
    if (w.length == 0 || w.length > kMaxWatchLength)
        return false;
    // Masked before the comparison, as in removeWatchpoint, so both match on the same 24-bit
    // address.
    const Watchpoint masked{w.address & 0xFFFFFF, w.length, w.kind};
    for (const Watchpoint& x : watches)
        if (x.address == masked.address && x.length == masked.length && x.kind == masked.kind)
            return true;
    if (watches.size() >= kMaxWatchpoints)
        return false;
    watches.push_back(masked);
    return true;
}

void DebugPoints::removeWatchpoint(const Watchpoint& w) {
    const uint32_t a = w.address & 0xFFFFFF;
    std::erase_if(watches, [&](const Watchpoint& x) { return x.address == a && x.length == w.length && x.kind == w.kind; });
}

void DebugPoints::clearBreakpointsAndWatchpoints() {
    breakpoints.clear();
    watches.clear();
    rebuildFilter();
}

} // namespace korvo
