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
    // The same on a fresh machine reset to 0x1000 with the SR given.
    uint32_t placeFresh(uint16_t opcode, const std::vector<uint16_t>& ext = {}, uint32_t sr = 0x2700) {
        SetUp();
        resetAt(0x1000, sr);
        return place(opcode, ext);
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

    // A case of the fault rule: the instruction at 0x1000 with the flags X Z
    // C set, and a count and credit of the instruction before. Returns the
    // address after the instruction.
    static constexpr uint32_t kFaultCaseFlags = 0x15;
    uint32_t startFaultCase(uint16_t opcode) {
        const uint32_t end = placeFresh(opcode, {}, 0x2700 | kFaultCaseFlags);
        cpu.lastInstructionCycles = kEarlierCount;
        cpu.pairingCredit = 4;
        faultCaseStack = cpu.a[7];
        return end;
    }
    // The instruction ended at its faulting access: count and credit as the
    // instruction before left them, one frame holding the PC past the
    // instruction and the flags `ccrAfter`, which also stand in the SR.
    void expectEndedAtFault(uint32_t end, int vector, uint32_t ccrAfter, uint32_t faultAt) {
        EXPECT_EQ(ccr(), ccrAfter);
        EXPECT_EQ(cpu.lastInstructionCycles, kEarlierCount);
        EXPECT_EQ(cpu.pairingCredit, 4);
        EXPECT_EQ(cpu.pc, vectorHandler(vector));
        EXPECT_EQ(cpu.a[7], faultCaseStack - 14);
        const Frame f = group0Frame(faultCaseStack);
        EXPECT_EQ(f.pc, end);
        EXPECT_EQ(f.sr & 0x1Fu, ccrAfter);
        EXPECT_EQ(f.ir, peek16(0x1000));
        EXPECT_EQ(f.access, faultAt & 0xFFFFFF);
    }
    uint32_t faultCaseStack = 0;
};

} // namespace korvo::test
