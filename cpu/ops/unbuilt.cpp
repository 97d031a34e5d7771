// Families whose handlers do not exist yet. Each answers with the
// placeholder, which traps like an illegal instruction. A family that lands
// takes its resolver out of this file.
#include "cpu/ops/families.h"
#include "cpu/opcode_table.h"
#include "cpu/ops/lines_b_to_d.h"

namespace korvo {

#define KORVO_UNBUILT(name) \
    OpHandler name(uint16_t) { return &cpuUnbuiltFamily; }

// Families that span several lines, of which lines 4 and B to D are built.
OpHandler resolveBcd(uint16_t op) {
    if ((op >> 12) == 0x4)
        return resolveNbcd(op);
    return (op >> 12) == 0xC ? resolveExtendedAdd(op) : &cpuUnbuiltFamily;
}
OpHandler resolveMulDiv(uint16_t op) { return (op >> 12) == 0xC ? resolveMultiply(op) : &cpuUnbuiltFamily; }
OpHandler resolveAlu(uint16_t op) { return (op >> 12) >= 0xB ? resolveAluLinesBD(op) : &cpuUnbuiltFamily; }

} // namespace korvo
