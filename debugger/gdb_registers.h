// The 68000's registers as GDB numbers them for m68k: D0-D7 (0-7), A0-A5
// (8-13), A6 as fp (14), the active stack pointer as sp (15), SR as ps (16)
// and the PC (17), each 32 bits big-endian, and the target description
// that tells GDB exactly these eighteen.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvo::gdb {

constexpr unsigned kRegisterCount = 18;
constexpr unsigned kRegisterSp = 15;
constexpr unsigned kRegisterPs = 16;
constexpr unsigned kRegisterPc = 17;
// GDB's m68k numbering goes on with the floating-point registers (18-28),
// which a 68000 has not: reads of those are answered as unavailable.
constexpr unsigned kGdbM68kRegisters = 29;

// The description served as target.xml.
std::string_view targetDescription();

// Register n of the processor between slices, or nothing for a number that
// is not one of the eighteen.
std::optional<uint32_t> readRegister(unsigned n);

// Sets register n. SR keeps only the bits a 68000 has (T, S, the mask and
// the condition codes); a change of S exchanges A7 and the inactive stack
// pointer and puts the lists of the new mode in force, as the processor
// does. Returns false for a number that is not one of the eighteen.
bool writeRegister(unsigned n, uint32_t value);

// All eighteen as hex text (144 digits), and from register bytes as G
// sends them: exactly 72, or false (nothing written).
std::string readAllRegisters();
bool writeAllRegisters(std::string_view bytes);

// Eight hex digits of a 32-bit value, big-endian.
std::string hex32(uint32_t value);

} // namespace korvo::gdb
