// MOVEQ #data,Dn: the opcode's low byte, sign-extended, into the handler's
// own register.
#include "cpu/ops/families.h"
#include "cpu/ops/line4_7.h"

namespace korvo {

namespace {

template <unsigned Reg>
Cont moveq(Slice& s) {
    const uint32_t value = signExtendByte(s.opcode);
    cpu.d[Reg] = value;
    setLogicFlags<uint32_t>(s, value);
    return endRounded(s, 4);
}

} // namespace

OpHandler resolveMoveq(uint16_t op) {
    return pickValue<8>((op >> 9) & 7, []<unsigned R>() { return threaded<&moveq<R>>(); });
}

} // namespace korvo
