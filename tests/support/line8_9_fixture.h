// Helpers of the tests of opcode lines 8 and 9: operands of any size in
// RAM, the condition codes, and the bus or address error frame.
#pragma once
#include <cstdint>
#include <vector>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {

class Line89Fixture : public CpuFixture {
public:
    // Where a test keeps lastInstructionCycles and the pairing credit before
    // the instruction, to see whether it writes them.
    static constexpr int32_t kEarlierCount = 1001;

    void putOperand(uint32_t address, int size, uint32_t value) {
        if (size == 1)
            pokeByteRaw(address, static_cast<uint8_t>(value));
        else if (size == 2)
            poke16(address, static_cast<uint16_t>(value));
        else
            poke32(address, value);
    }
    uint32_t operand(uint32_t address, int size) const {
        return size == 1 ? peek8(address) : size == 2 ? peek16(address) : peek32(address);
    }
    static uint32_t ccr() { return cpu.sr & 0x1F; }
    static uint32_t sizeMask(int size) { return size == 4 ? 0xFFFFFFFF : (1u << 8 * size) - 1; }

    // Places the instruction at 0x1000 and returns the address after it.
    uint32_t place(uint16_t opcode, const std::vector<uint16_t>& ext = {}) {
        std::vector<uint16_t> words{opcode};
        words.insert(words.end(), ext.begin(), ext.end());
        return program(0x1000, words);
    }

    // The frame of a bus or address error taken with the supervisor stack
    // at `ssp` before it.
    struct Frame {
        uint32_t pc, access;
        uint16_t sr, ir;
    };
    Frame group0Frame(uint32_t ssp) const {
        return {peek32(ssp - 4), peek32(ssp - 12), peek16(ssp - 6), peek16(ssp - 8)};
    }
};

} // namespace korvo::test
