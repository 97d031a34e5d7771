// Interrupt checks and the trace latch, shared by the slice loop and the flush.
#pragma once
#include "cpu/context.h"

namespace korvo {

// Due when level 7 is pending or a pending level lies above the mask.
inline uint32_t dueInterrupts() {
    const uint32_t pending = cpu.interrupts[0] & 0xFEu;
    const uint32_t mask = (cpu.sr >> 8) & 7;
    return (pending & (0xFEu << mask)) | (pending & 0x80u);
}

// Takes the highest due interrupt: frame, vector, mask, 56 cycles. Returns
// false when none was due.
bool cpuServiceInterrupt(Slice& s);

// The check at the slice start, the slice end and after SR writes: the
// handler's fetch region is always looked up afresh.
inline void checkInterrupts(Slice& s) {
    if (dueInterrupts()) [[unlikely]]
        cpuServiceInterrupt(s);
}

} // namespace korvo
