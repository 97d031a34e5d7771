// The taken word branch, which BRA.W is, every taken Bcc.W continues in and
// a DBcc that loops ends in.
#pragma once
#include "cpu/core.h"

namespace korvo {

// Entered with the PC at the displacement word. The displacement comes
// through the capture. A credit left by the instruction before is spent
// here. Inline, so DBcc's loop inlines it too.
inline Cont branchWordBody(Slice& s) {
    const uint32_t base = slicePC(s);
    cpuJump(s, base + cpuFetchDisplacement(s));
    s.cyclesLeft += cpu.pairingCredit;
    cpu.pairingCredit = 0;
    return endRounded(s, 10);
}

} // namespace korvo
