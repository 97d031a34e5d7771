// The register fields of an opcode word, bits 2-0 and bits 11-9, looked up
// in a table rather than shifted and masked: one host load, and the opcode's
// register is left alone, where a shift and a mask would first need a copy
// of it.
#pragma once
#include <cstdint>
#include "cpu/context.h"

namespace korvo {

struct RegisterFields {
    uint8_t low;  // bits 2-0
    uint8_t high; // bits 11-9
};

extern RegisterFields registerFields[65536];

// Fills the table (cpuBuildOpcodeTable calls it).
void buildRegisterFields();

inline unsigned lowRegister(const Slice& s) { return registerFields[s.opcode].low; }
inline unsigned highRegister(const Slice& s) { return registerFields[s.opcode].high; }

} // namespace korvo
