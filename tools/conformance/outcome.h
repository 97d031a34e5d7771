// What one test leaves in the core, in the terms of the test vectors, and
// the items on which it is compared with the reference.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/conformance/vector_file.h"

namespace korvo::conformance {

// The compared items, one bit each, so that an expected difference can name
// the ones it excuses.
enum Item : uint32_t {
    kItemData = 1u << 0,     // D0-D7
    kItemAddress = 1u << 1,  // A0-A6
    kItemUsp = 1u << 2,
    kItemSsp = 1u << 3,
    kItemSr = 1u << 4,
    kItemPc = 1u << 5,
    kItemMemory = 1u << 6,   // the words of the final state
    kItemCharge = 1u << 7,   // cycles charged
    kItemNominal = 1u << 8,  // lastInstructionCycles
    kItemTrace = 1u << 9,    // the trace exception after an instruction run with T set
    kItemRun = 1u << 10,     // what cpuExecute returned
    kItemWrites = 1u << 11,  // which words were written
    kItemReads = 1u << 12,   // the data reads
    kItemPaths = 1u << 13,   // the fast run and the general run end alike
};

// A data read as the core makes it: a long is two word reads, the second
// 4 cycles after the first.
struct BusRead {
    uint32_t address; // 24 bits
    uint8_t size;     // 1 or 2
    int32_t time;     // cycles from the instruction's start, as a region callback sees it

    bool operator==(const BusRead&) const = default;
};

struct Outcome {
    uint32_t d[8];
    uint32_t a[7];
    uint32_t usp;
    uint32_t ssp;
    uint32_t sr;
    uint32_t pc; // as the vectors give it: the next instruction's address + 4
    int32_t charge;  // Odometer delta, less the trace exception taken after it
    int32_t nominal; // lastInstructionCycles
    int result;      // cpuExecute's result
    const uint8_t* memory; // the 24-bit space, word-swapped
    std::vector<uint32_t> written; // the words the instruction wrote, by address, each once
    std::vector<BusRead> reads;    // the data reads, in the order made
    // Where the run on the fast paths ended otherwise than the run on the
    // general handlers; empty when they ended alike.
    std::vector<std::string> pathDifferences;
    // The run on plain RAM stayed on the inline paths from the instruction's
    // start to its end: a whole-instruction fast path, or a handler whose
    // every access hit a fast range. Otherwise it left them for a general
    // handler, a region-list walk or a lookup (an address with a top byte
    // set, an odd one, an exception, a target outside the fetch window).
    bool fastThroughout = false;

    uint32_t faults; // items found wrong while running (kItemTrace)
    std::string faultNote;
};

struct Comparison {
    uint32_t items = 0;             // the items that differ
    std::vector<std::string> lines; // what differed, when asked for
};

struct Expectation;

// Compares the core's outcome with what it must leave.
Comparison compareWith(const Expectation& e, const Outcome& outcome, bool explain);

// The 68000 word at an even address of a word-swapped memory block.
inline uint16_t wordAt(const uint8_t* memory, uint32_t address) {
    uint16_t v;
    std::memcpy(&v, memory + address, 2);
    return v;
}

} // namespace korvo::conformance
