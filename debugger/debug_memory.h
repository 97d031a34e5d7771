// Emulated memory as the debugger reads and edits it: through the
// supervisor lists, like peekWord and pokeByte, but only where a record maps
// memory directly. Behind a callback record (the I/O area, the bus-error
// areas) a read or a write acts on a chip and may request a bus error that
// the program would then take, so the debugger leaves those addresses alone.
#pragma once
#include <cstdint>
#include <optional>

namespace korvo {

// The byte at the address (low 24 bits), or nothing where no direct record
// answers a read.
std::optional<uint8_t> debugReadByte(uint32_t address);

// Stores the byte in every direct record of the byte-write list that holds
// the address, as a 68000 byte write would, without any callback. Returns
// false, and stores nothing, where no direct record holds it (ROM, I/O,
// unmapped).
bool debugWriteByte(uint32_t address, uint8_t value);

// Whether every byte of [address, address + length) can be written: the
// stub checks a whole write before it makes any of it.
bool debugCanWrite(uint32_t address, uint32_t length);

} // namespace korvo
