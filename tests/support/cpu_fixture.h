// A small machine for core tests: 1 MB of RAM from address 0 in both modes,
// an optional callback region that records every access, and helpers to
// place 68000 words and run slices.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>
#include "cpu/cpu.h"
#include "cpu/memory.h"

namespace korvo::test {

struct ExpectedAccess {
    char kind;
    uint32_t address;
    int at; // cycle time after the instruction's start
};

struct Access {
    char kind;       // 'r' read, 'w' write
    int size;        // 1 or 2 (callbacks see bytes and words)
    uint32_t address;
    uint32_t value;  // written value, or the value returned
    int32_t time;    // cycle time the callback received
    uint32_t ioMarker;
};

class CpuFixture : public ::testing::Test {
public:
    static constexpr uint32_t kRamSize = 0x100000;
    // The recording region: reads answer `ioValue`, writes are recorded.
    static constexpr uint32_t kIoLow = 0xFF8000;
    static constexpr uint32_t kIoHigh = 0xFFFFFF;

    std::vector<uint8_t> ram;
    std::vector<DataRegion> readByte, readWord, writeByte, writeWord;
    std::vector<DataRegion> userReadWord;
    std::vector<FetchRegion> fetch;

    static std::vector<Access> accesses;
    static uint32_t ioValue;
    static int ioWaitStates;          // charged by every callback
    static std::function<void(const Access&)> onAccess;

    void SetUp() override;
    void TearDown() override;

    // Rebuild the lists (after changing the vectors above).
    void install();

    void poke16(uint32_t a, uint16_t w);
    void poke32(uint32_t a, uint32_t v);
    void pokeByteRaw(uint32_t a, uint8_t b);
    uint16_t peek16(uint32_t a) const;
    uint32_t peek32(uint32_t a) const;
    uint8_t peek8(uint32_t a) const;
    // Places words at address, returns the address after them.
    uint32_t program(uint32_t address, std::initializer_list<uint16_t> words);
    uint32_t program(uint32_t address, const std::vector<uint16_t>& words);
    void loadBytes(uint32_t address, const unsigned char* bytes, size_t n);

    // Supervisor mode, SR 0x2700, SSP 0x10000, PC at `pc`, every exception
    // vector pointing at a STOP-free trap table at 0x800 + 4 * n (each a NOP).
    void resetAt(uint32_t pc, uint32_t sr = 0x2700);
    // A fresh machine (SetUp) reset to `pc` with the SR given and `words`
    // placed there: where each case of a table starts. Returns the address
    // after the words.
    uint32_t startFresh(const std::vector<uint16_t>& words, uint32_t sr = 0x2700, uint32_t pc = 0x1000);
    // Runs one slice and returns the Odometer delta.
    int32_t run(int cycles, int* result = nullptr);

    // Every read callback charges this many wait states (writes none).
    void waitOnReads(int cycles);
    // The recorded accesses are these, in order, from the start time given;
    // only the first of the instruction sees ioMarker 0.
    void expectAccesses(const std::vector<ExpectedAccess>& expected, int32_t start) const;
    // A fresh machine runs op as an illegal instruction: 36 cycles, vector
    // 4, the opcode's own address stacked.
    void expectIllegal(uint16_t op);

    // Handler address of vector n in the default table.
    static uint32_t vectorHandler(int n) { return 0x800 + 4 * n; }

};

} // namespace korvo::test
