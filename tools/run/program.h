// A 68000 program as korvo-run loads it: the bytes to place in memory, the
// entry point and the symbols, read from an ELF file of the GNU toolchain
// (m68k, 32-bit, big-endian) or taken from a raw binary.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/run/line_table.h"
#include "tools/run/symbols.h"

namespace korvo::run {

// Bytes placed at an address; memory past them up to memorySize is zeroed
// (an ELF segment's bss).
struct Segment {
    uint32_t address;
    std::vector<uint8_t> bytes; // 68000 byte order
    uint32_t memorySize;        // at least bytes.size()
};

struct Program {
    std::vector<Segment> segments;
    uint32_t entry = 0;
    SymbolTable symbols;
    // The sections of its source lines, decoded only when asked for (a
    // call graph); lineProblem says why one could not be read (a
    // compressed section that does not decompress), and the rest go on.
    LineSections lineSections;
    std::string lineProblem;
};

// Reads an ELF executable from memory. Returns an empty string, or one line
// saying why it cannot be run (not ELF, not an m68k executable, a segment
// the file does not hold, segments that overlap, ...). The segments are
// placed at their physical (load) addresses, where GNU ld puts their bytes.
std::string readElf(const uint8_t* data, size_t size, Program& program);

// Whether the bytes begin as an ELF file does.
bool looksLikeElf(const uint8_t* data, size_t size);

// A raw binary: the whole file at `address`, run from `entry`.
Program rawProgram(std::vector<uint8_t> bytes, uint32_t address, uint32_t entry);

} // namespace korvo::run
