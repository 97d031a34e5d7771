/*
 * Copies the global `cpu` into a snapshot and turns two snapshots into lines of text, one for each
 * compared field that differs. coreState reads live state, so it has to be called after one run
 * and before the next changes the core. states then passes field pairs to reg, which prints hex,
 * or to value, which prints decimal. Both append to the caller's vector and leave it alone when
 * the two sides agree.
 */
#include "tools/conformance/path_differences.h"

#include <algorithm>
#include <cstdio>

namespace korvo::conformance {

CoreState coreState(const uint8_t* memory) {
    CoreState s{};
    std::copy(cpu.d, cpu.d + 8, s.d);
    std::copy(cpu.a, cpu.a + 8, s.a);
    s.asp = cpu.ASP;
    s.sr = cpu.sr;
    s.pc = cpu.pc;
    s.odometer = cpu.Odometer;
    s.count = cpu.lastInstructionCycles;
    s.credit = cpu.pairingCredit;
    std::copy(cpu.interrupts, cpu.interrupts + 8, s.interrupts);
    s.halt = cpu.halt.cause;
    s.busErrorRequest = cpu.busErrorRequest;
    // Kept as an offset because two runs may use different host blocks: a pointer 0x400 bytes past
    // `memory` gives 0x400 in either. Without a capture the words stay zero from `s{}`, so
    // leftover prefetchWords cannot make equal states compare unequal.
    s.captureAt = cpu.prefetchPtr ? cpu.prefetchPtr - memory : -1;
    if (cpu.prefetchPtr)
        std::copy(cpu.prefetchWords, cpu.prefetchWords + 2, s.capturedWords);
    return s;
}

// `digits` is a minimum width, padded with zeros: 0x2700 with 8 digits gives 0x00002700, and a
// wider value is not cut.
std::string hex(uint32_t v, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, v);
    return text;
}

void PathDifferences::value(const char* what, int index, int64_t fast, int64_t general) {
    if (fast != general)
        lines.push_back(where + what + (index >= 0 ? std::to_string(index) : "") + ": fast path " +
                        std::to_string(fast) + ", general path " + std::to_string(general));
}

void PathDifferences::reg(const char* what, int index, uint32_t fast, uint32_t general) {
    if (fast != general)
        lines.push_back(where + what + (index >= 0 ? std::to_string(index) : "") + ": fast path " + hex(fast) +
                        ", general path " + hex(general));
}

void PathDifferences::states(const CoreState& f, const CoreState& g) {
    for (int i = 0; i < 8; ++i)
        reg("D", i, f.d[i], g.d[i]);
    for (int i = 0; i < 8; ++i)
        reg("A", i, f.a[i], g.a[i]);
    reg("the inactive stack pointer", -1, f.asp, g.asp);
    reg("SR", -1, f.sr, g.sr);
    reg("PC", -1, f.pc, g.pc);
    value("cycles", -1, f.odometer, g.odometer);
    value("lastInstructionCycles", -1, f.count, g.count);
    value("pairing credit", -1, f.credit, g.credit);
    for (int i = 0; i < 8; ++i)
        value("interrupt byte ", i, f.interrupts[i], g.interrupts[i]);
    value("halt cause", -1, static_cast<int>(f.halt), static_cast<int>(g.halt));
    value("bus error request", -1, f.busErrorRequest, g.busErrorRequest);
    if (f.busErrorRequest || g.busErrorRequest)
        return;
    value("capture at", -1, f.captureAt, g.captureAt);
    // Words are compared only when both captures sit at the same place; otherwise the position
    // line above already reports the difference.
    if (f.captureAt >= 0 && f.captureAt == g.captureAt)
        for (int i = 0; i < 2; ++i)
            reg("captured word ", i, f.capturedWords[i], g.capturedWords[i]);
}

} // namespace korvo::conformance
