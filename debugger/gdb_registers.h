// The 68000's registers as GDB numbers them for m68k: D0-D7 (0-7), A0-A5
// (8-13), A6 as fp (14), the active stack pointer as sp (15), SR as ps (16)
// and the PC (17), then the two stack pointers themselves, usp (18) and ssp
// (19), each 32 bits big-endian; and the target description that tells GDB
// exactly these twenty.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvo::gdb {

constexpr unsigned kRegisterSp = 15;
constexpr unsigned kRegisterPs = 16;
constexpr unsigned kRegisterPc = 17;
constexpr unsigned kRegisterUsp = 18;
constexpr unsigned kRegisterSsp = 19;
constexpr unsigned kRegisterCount = 20;

// The description served as target.xml: GDB's m68k core feature (the
// first eighteen) and a feature of korvo's own with usp and ssp.
std::string_view targetDescription();

// Register n of the processor between slices, or nothing for a number that
// is not one of the twenty.
std::optional<uint32_t> readRegister(unsigned n);

// Sets register n. SR keeps only the bits a 68000 has (T, S, the mask and
// the condition codes); a change of S exchanges A7 and the inactive stack
// pointer and puts the lists of the new mode in force, as the processor
// does. usp and ssp go to the stack pointer they name, A7 while it is the
// active one (so sp changes with it), else the inactive one. Returns false
// for a number that is not one of the twenty.
bool writeRegister(unsigned n, uint32_t value);

// All twenty as hex text (160 digits), and from register bytes as G sends
// them: exactly 80, or false (nothing written).
std::string readAllRegisters();
bool writeAllRegisters(std::string_view bytes);

// Eight hex digits of a 32-bit value, big-endian.
std::string hex32(uint32_t value);

} // namespace korvo::gdb
