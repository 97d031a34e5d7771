// The taken word branch, which BRA.W is, every taken Bcc.W continues in and
// a DBcc that loops ends in.
#pragma once
#include "cpu/context.h"

namespace korvo {

// Entered with the PC at the displacement word.
Cont branchWordBody(Slice& s);

} // namespace korvo
