// The families that span several opcode lines hand each opcode to the
// resolver of its line.
#include "cpu/ops/families.h"
#include "cpu/ops/line8_9.h"
#include "cpu/ops/lines_b_to_d.h"

namespace korvo {

OpHandler resolveBcd(uint16_t op) {
    switch (op >> 12) {
    case 0x4: return resolveNbcd(op);
    case 0x8: return resolveSbcd(op);
    default: return resolveExtendedAdd(op);
    }
}
OpHandler resolveMulDiv(uint16_t op) { return (op >> 12) == 0xC ? resolveMultiply(op) : resolveDivide(op); }
OpHandler resolveAlu(uint16_t op) { return (op >> 12) >= 0xB ? resolveAluLinesBD(op) : resolveAluLines8And9(op); }

} // namespace korvo
