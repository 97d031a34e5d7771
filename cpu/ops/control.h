// The two halves of the control family (opcodes 4E40-4E77, 4E80-4EFF):
// each gives its handler for an opcode, or null when the opcode is the
// other half's.
#pragma once
#include "cpu/context.h"

namespace korvo {

// JMP, JSR, RTS, RTR, LINK, UNLK.
OpHandler resolveControlFlow(uint16_t op);
// TRAP, TRAPV, MOVE USP, RESET, NOP, STOP, RTE.
OpHandler resolveControlSystem(uint16_t op);

} // namespace korvo
