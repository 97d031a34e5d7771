// Each handler family gives the handler of an opcode that the table routes
// to it.
#pragma once
#include "cpu/context.h"
#include "cpu/threaded.h"

namespace korvo {

// Also the fallback of other resolvers, which return its result for an operand form or size they
// have no handler for.
OpHandler resolveIllegal(uint16_t op);
OpHandler resolveIllegalOwn(uint16_t op);
OpHandler resolveLineA(uint16_t op);
OpHandler resolveLineF(uint16_t op);
OpHandler resolveImmediateOp(uint16_t op);
OpHandler resolveImmediateSr(uint16_t op);
OpHandler resolveBitOpRegister(uint16_t op);
OpHandler resolveMovep(uint16_t op);
OpHandler resolveBitOpImmediate(uint16_t op);
OpHandler resolveMoveByte(uint16_t op);
OpHandler resolveMoveLong(uint16_t op);
OpHandler resolveMoveWord(uint16_t op);
OpHandler resolveUnary(uint16_t op);
OpHandler resolveStatusRegister(uint16_t op);
OpHandler resolveChk(uint16_t op);
OpHandler resolveAddress(uint16_t op);
// Goes by the top four bits: 4 is NBCD, 8 is SBCD, and any other line takes the path that ABCD
// shares with ADDX.
OpHandler resolveBcd(uint16_t op);
OpHandler resolveNbcd(uint16_t op); // the line-4 part of the BCD family
OpHandler resolveSwapExt(uint16_t op);
OpHandler resolveMovem(uint16_t op);
OpHandler resolveTas(uint16_t op);
// Asks the system half first, then the flow half; an opcode that both answer with null goes to
// resolveIllegal.
OpHandler resolveControl(uint16_t op);
OpHandler resolveQuick(uint16_t op);
OpHandler resolveScc(uint16_t op);
OpHandler resolveDbcc(uint16_t op);
OpHandler resolveBranch(uint16_t op);
OpHandler resolveMoveq(uint16_t op);
OpHandler resolveMulDiv(uint16_t op);
OpHandler resolveAlu(uint16_t op);
// Route only EXG opcodes here: whatever does not match 0x0140 or 0x0148 under the mask 0x01F8 gets
// the data-address exchange, as 0xC188 does.
OpHandler resolveExg(uint16_t op);
OpHandler resolveShiftRegister(uint16_t op);
OpHandler resolveShiftMemory(uint16_t op);

} // namespace korvo
