// The register fields of an opcode word, bits 2-0 and bits 11-9, looked up
// in a table rather than shifted and masked: one host load, and the opcode's
// register is left alone, where a shift and a mask would first need a copy
// of it.
//
// A field is kept as the byte offset of the register it names in D0-D7 or
// A0-A7 (register n at 4n), and the register files are indexed with it as it
// is: an index register scaled by 4 would be held apart from one the compiler
// has folded an offset into wherever a register is both read and written.
#pragma once
#include <cstdint>
#include "cpu/context.h"

namespace korvo {

struct RegisterField {
    uint32_t offset; // 4 times the register's number

    constexpr unsigned number() const { return offset >> 2; }
    // Register 7: A7, the active stack pointer, where the field names an
    // address register.
    constexpr bool isSeven() const { return offset == 7 * 4; }
};

inline uint32_t& dataRegister(RegisterField r) {
    return *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(cpu.d) + r.offset);
}
inline uint32_t& addressRegister(RegisterField r) {
    return *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(cpu.a) + r.offset);
}

struct RegisterFields {
    uint8_t low;  // bits 2-0, times 4
    uint8_t high; // bits 11-9, times 4
};

extern RegisterFields registerFields[65536];

// Fills the table (cpuBuildOpcodeTable calls it).
void buildRegisterFields();

inline RegisterField lowRegister(const Slice& s) { return {registerFields[s.opcode].low}; }
inline RegisterField highRegister(const Slice& s) { return {registerFields[s.opcode].high}; }

} // namespace korvo
