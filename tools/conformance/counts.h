// The 68000's published cycle counts of the forms whose count the runner
// needs where the reference gives none: the instructions that take an
// address error in the reference and run on, or end later, in the core.
// The expected differences turn a published count into the core's.
#pragma once
#include <cstdint>

namespace korvo::conformance {

// The count of the instruction's ordinary path (no exception, a branch
// taken); `second` is the word after the opcode (MOVEM's mask) and `source`
// the source operand where the count depends on it (MULU, MULS). -1 for a
// form the runner has no count for.
int publishedCount(uint16_t op, uint16_t second, uint32_t source);

} // namespace korvo::conformance
