// Opcodes that only raise an exception: undefined opcodes, 4AFB and
// ILLEGAL, and the line-A and line-F emulator traps. The stacked PC is the
// opcode's own address.
#include "cpu/core.h"
#include "cpu/opcode_table.h"
#include "cpu/ops/families.h"

namespace korvo {

template <int Vector>
static Cont opcodeTrap(Slice& s) {
    s.hostPC -= 2;
    cpuException(s, Vector);
    chargeRounded(s, 34);
    recordCount(34);
    return Cont::cpuDispatchTail;
}

Cont cpuIllegalInstruction(Slice& s) { return opcodeTrap<4>(s); }
Cont cpuLineATrap(Slice& s) { return opcodeTrap<10>(s); }
Cont cpuLineFTrap(Slice& s) { return opcodeTrap<11>(s); }
// 4AFB and ILLEGAL have table entries of their own, one each.
template <uint16_t Op>
static Cont illegalOwnEntry(Slice& s) { return opcodeTrap<4>(s); }

OpHandler resolveIllegal(uint16_t) { return &cpuIllegalInstruction; }
OpHandler resolveIllegalOwn(uint16_t op) { return op == 0x4AFB ? &illegalOwnEntry<0x4AFB> : &illegalOwnEntry<0x4AFC>; }
OpHandler resolveLineA(uint16_t) { return &cpuLineATrap; }
OpHandler resolveLineF(uint16_t) { return &cpuLineFTrap; }

} // namespace korvo
