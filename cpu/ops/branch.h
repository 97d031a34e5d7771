// The taken word branch, which BRA.W is, every taken Bcc.W continues in and
// a DBcc that loops ends in.
#pragma once
#include "cpu/core.h"

namespace korvo {

// Entered with the PC at the displacement word. The displacement comes
// through the capture. A credit left by the instruction before is spent
// here. Inline, so DBcc's loop inlines it too.
inline Cont branchWordBody(Slice& s) {
    // From the displacement word's own position, which hostPC has passed.
    cpuBranch(s, static_cast<int32_t>(cpuFetchDisplacement(s)) - 2);
    s.cyclesLeft += cpu.pairingCredit;
    chargeRounded(s, 10);
    recordCountClearingCredit(10);
    return Cont::cpuDispatchTail;
}

} // namespace korvo
