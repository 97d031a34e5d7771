// What the runner needs to know of an instruction's form to compute the
// values the core's rules give: the effective-address modes with their
// extension words and address times, the condition tests, and the words of
// the instruction as the test lays them out.
#pragma once
#include <cstdint>

#include "tools/conformance/vector_file.h"

namespace korvo::conformance {

enum class Mode : uint8_t { Dn, An, Ind, PostInc, PreDec, Disp, Index, AbsW, AbsL, PcDisp, PcIndex, Imm, None };

// The mode of a 6-bit effective-address field (mode in bits 5-3, register
// in bits 2-0); None for mode 7 with register 5 to 7.
Mode modeOf(unsigned field);

// The source field of an opcode (bits 5-0) and the destination field of a
// MOVE (bits 11-6, register first).
inline Mode sourceMode(uint16_t op) { return modeOf(op & 0x3F); }
inline Mode moveDestinationMode(uint16_t op) { return modeOf(((op >> 3) & 0x38) | ((op >> 9) & 7)); }

// Extension words of an operand of `size` bytes in that mode.
int extensionWords(Mode m, int size);

// The 68000's effective-address time for a byte or word (size 1, 2) or a
// long (size 4) operand, which includes the operand's access.
int eaTime(Mode m, int size);

bool isMemory(Mode m);

// Whether the 68000 condition cc (0-15) holds for the condition codes.
bool conditionHolds(unsigned cc, uint32_t sr);

// Rounded up to the 4-cycle grid.
inline int32_t onGrid(int32_t cycles) { return (cycles + 3) & ~3; }

// The word at an even address of the test's initial memory, with the
// opcode and first extension word where the processor found them; 0 where
// the test lists nothing.
uint16_t initialWord(const VectorTest& t, uint32_t address);
uint8_t initialByte(const VectorTest& t, uint32_t address);
uint32_t initialLong(const VectorTest& t, uint32_t address);

// The initial stack pointers and A7 as the instruction finds them.
inline uint32_t initialA7(const VectorTest& t) { return (t.initial.sr & 0x2000) ? t.initial.ssp : t.initial.usp; }

// The address of the instruction and of its word number k (0: the opcode).
inline uint32_t instructionAddress(const VectorTest& t) { return t.initial.pc - 4; }

// The address an operand of mode m and register reg forms from the test's
// initial state, whose extension words start at `extension`; -(An) is
// lowered by the step of `size` (2 on A7 for a byte).
uint32_t operandAddress(const VectorTest& t, Mode m, unsigned reg, int size, uint32_t extension);

// The operand size (1, 2 or 4) of the forms of lines 8, 9, B, C and D by
// their opmode (bits 8-6): .B .W .L to a register, .W or .L of the address
// and multiply forms, .B .W .L to an operand.
int opmodeSize(uint16_t op);

// The size field of lines 0 and 4 (bits 7-6: 0 byte, 1 word, 2 long).
inline int sizeField(uint16_t op) { return 1 << ((op >> 6) & 3); }

// Whether the reference went on to the handler of `vector`: it read the
// vector, and its next PC is the handler's address (+ 4, as the vectors give
// the PC).
bool tookException(const VectorTest& t, unsigned vector);

} // namespace korvo::conformance
