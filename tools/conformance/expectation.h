// What the core must leave after one test: the reference's final state and
// cycle count, with the values the core's own rules give written over it
// wherever those rules make the core differ from the reference.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/conformance/outcome.h"
#include "tools/conformance/vector_file.h"

namespace korvo::conformance {

// What the harness leaves in lastInstructionCycles before the instruction:
// a form that leaves the count of the instruction before shows it. A
// multiple of 4, so that a taken short branch gives nothing back for it.
constexpr int32_t kCountBefore = 1000;

// A bus or address error frame: 14 bytes, the status word at `base`.
struct StackedFrame {
    uint32_t base; // 24 bits: the stack pointer after the frame
    uint16_t status;
    uint32_t access; // 24 bits
    uint16_t ir;
    uint16_t sr;
    uint32_t pc;

    bool operator==(const StackedFrame&) const = default;
};

struct Expectation {
    uint32_t d[8];
    uint32_t a[7];
    uint32_t usp;
    uint32_t ssp;
    uint32_t sr;
    uint32_t pc; // as the vectors give it: the next instruction's address + 4
    // The listed words with their final values, in the reference's order;
    // words that a frame covers are compared as the frame says.
    std::vector<MemoryWord> memory;
    std::vector<StackedFrame> frames;
    // The words the core writes, by address, each once: no more, no fewer.
    std::vector<uint32_t> written;
    int32_t charge;  // cycles charged, from a start on the 4-cycle grid
    int32_t nominal; // lastInstructionCycles
    // The data reads in the order made, each word of a long on its own.
    // Their times count only where readTimes is set: where the core makes
    // its reads when the 68000 does.
    std::vector<BusRead> reads;
    bool readTimes = false;

    // The final value of a listed word (0 for an address not listed) and
    // changing it (listing it when it is not).
    uint16_t word(uint32_t address) const;
    void setWord(uint32_t address, uint16_t value);
    void setByte(uint32_t address, uint8_t value);
    void setLong(uint32_t address, uint32_t value);

    bool operator==(const Expectation&) const = default;

    // Marks words as written, or as not written.
    void write(uint32_t address, int size);
    void unwrite(uint32_t address);

    void setRegisters(const uint32_t (&dn)[8], const uint32_t (&an)[7], uint32_t userSp, uint32_t supervisorSp,
                      uint32_t status);

    // The active stack pointer as the final SR selects it.
    uint32_t& a7() { return (sr & 0x2000) ? ssp : usp; }
};

// The reference's final state, its count rounded up to the grid as the
// charge, the count itself as lastInstructionCycles, and its data reads.
Expectation referenceExpectation(const VectorTest& t);

// The data reads the reference made before any address error, each at the
// time its bus cycle began, rounded up to the 4-cycle grid on which the
// core places every access: the reads of data space, and the reads of a
// PC-relative operand, which the 68000 makes in program space and the core
// through its read lists like any other operand.
std::vector<BusRead> referenceReads(const VectorTest& t);

} // namespace korvo::conformance
