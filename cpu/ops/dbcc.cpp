// DBcc Dn,<label>: ends a loop on a condition or else counts the low word of
// Dn down and loops, until the count runs out (0 becomes 0xFFFF). A DBcc
// that falls through skips its displacement word without reading it; one
// that loops ends in the taken word branch.
#include "cpu/ops/branch.h"
#include "cpu/ops/families.h"
#include "cpu/ops/line4_7.h"

namespace korvo {

namespace {

// DBF, and the path of every other DBcc whose condition fails.
Cont dbf(Slice& s) {
    if (decrementLowWord(dataRegister(lowRegister(s)))) {
        s.hostPC += 2;
        return endRounded(s, 14);
    }
    return branchWordBody(s);
}

template <unsigned Cond>
Cont dbcc(Slice& s) {
    if (conditionHolds<Cond>(s)) {
        s.hostPC += 2;
        return endRounded(s, 12);
    }
    return dbf(s);
}

} // namespace

OpHandler resolveDbcc(uint16_t op) {
    const unsigned cond = (op >> 8) & 0xF;
    if (cond == 1)
        return threaded<&dbf>();
    return pickCondition(cond, []<unsigned C>() { return threaded<&dbcc<C>>(); });
}

} // namespace korvo
