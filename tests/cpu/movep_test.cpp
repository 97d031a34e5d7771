// MOVEP: byte order and addresses, what region callbacks see (order, one
// time stamp, ioMarker), which byte takes the capture, bus errors per byte,
// and the wrap past the top of the 24-bit space.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class Movep : public CpuFixture {};

TEST_F(Movep, MovesEverySecondByteInRam) {
    struct Case {
        const char* name;
        uint16_t op, disp;
        uint32_t dBefore, dAfter;
        std::vector<uint32_t> addresses; // the bytes, most significant first
    } const cases[] = {
        {"MOVEP.W D0,0(A0)", 0x0188, 0x0000, 0xAABB1234, 0xAABB1234, {0x3000, 0x3002}},
        {"MOVEP.L D0,1(A0) odd", 0x01C8, 0x0001, 0x12345678, 0x12345678, {0x3001, 0x3003, 0x3005, 0x3007}},
        {"MOVEP.W 0(A0),D0 keeps the high word", 0x0108, 0x0000, 0xAABBCCDD, 0xAABB1122, {0x3000, 0x3002}},
        {"MOVEP.L -2(A0),D0", 0x0148, 0xFFFE, 0, 0x11223344, {0x2FFE, 0x3000, 0x3002, 0x3004}},
        {"MOVEP.L D7,0(A5)", 0x0FCD, 0x0000, 0x89ABCDEF, 0x89ABCDEF, {0x3000, 0x3002, 0x3004, 0x3006}},
    };
    for (const Case& c : cases) {
        for (uint32_t ccr : {0x00u, 0x1Fu}) {
            SCOPED_TRACE(std::string(c.name) + " ccr " + std::to_string(ccr));
            startFresh({c.op, c.disp}, 0x2700 | ccr);
            const unsigned dx = (c.op >> 9) & 7, ay = c.op & 7;
            cpu.a[ay] = 0x3000;
            cpu.d[dx] = c.dBefore;
            const bool toMemory = c.op & 0x80;
            // Fill the window with a marker, and the source bytes with 11 22 33 44.
            for (uint32_t a = 0x2FF0; a < 0x3010; ++a)
                pokeByteRaw(a, 0xEE);
            if (!toMemory) {
                uint8_t b = 0x11;
                for (uint32_t a : c.addresses) {
                    pokeByteRaw(a, b);
                    b += 0x11;
                }
            }
            const int count = c.addresses.size() == 4 ? 24 : 16;
            cpu.pairingCredit = 4;
            EXPECT_EQ(run(0), count);
            EXPECT_EQ(cpu.lastInstructionCycles, count);
            EXPECT_EQ(cpu.pairingCredit, 0);
            EXPECT_EQ(cpu.d[dx], c.dAfter);
            EXPECT_EQ(cpu.sr & 0x1F, ccr);
            EXPECT_EQ(cpu.pc, 0x1004u);
            if (toMemory) {
                for (size_t k = 0; k < c.addresses.size(); ++k)
                    EXPECT_EQ(peek8(c.addresses[k]), (c.dBefore >> (8 * (c.addresses.size() - 1 - k))) & 0xFF)
                        << k;
                // The bytes between are untouched.
                for (uint32_t a : c.addresses)
                    EXPECT_EQ(peek8(a + 1), 0xEE);
            }
        }
    }
}

TEST_F(Movep, CallbacksSeeEveryByteInOrderAtOneTime) {
    struct Case {
        const char* name;
        uint16_t op;
        uint32_t a0;
        int wait;          // charged by every callback
        std::vector<uint32_t> addresses;
        uint32_t value;    // D0 written, or D0 read (ioValue 0x5A per byte)
        int total;
    } const cases[] = {
        {"MOVEP.L D0,0(A0)", 0x01C8, 0xFF8000, 0, {0xFF8000, 0xFF8002, 0xFF8004, 0xFF8006}, 0x12345678, 24},
        {"MOVEP.W D0,0(A0) odd", 0x0188, 0xFF8001, 0, {0xFF8001, 0xFF8003}, 0xBEEF, 16},
        {"MOVEP.L 0(A0),D0", 0x0148, 0xFF8000, 0, {0xFF8000, 0xFF8002, 0xFF8004, 0xFF8006}, 0x5A5A5A5A, 24},
        {"MOVEP.L D0,0(A0), 2 waits each", 0x01C8, 0xFF8000, 2, {0xFF8000, 0xFF8002, 0xFF8004, 0xFF8006},
         0x12345678, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({c.op, 0x0000});
        cpu.a[0] = c.a0;
        cpu.d[0] = (c.op & 0x80) ? c.value : 0;
        ioValue = 0x5A;
        ioWaitStates = c.wait;
        cpu.Odometer = 400;
        EXPECT_EQ(run(0), c.total);
        ASSERT_EQ(accesses.size(), c.addresses.size());
        const size_t n = c.addresses.size();
        for (size_t k = 0; k < n; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(accesses[k].kind, (c.op & 0x80) ? 'w' : 'r');
            EXPECT_EQ(accesses[k].size, 1);
            EXPECT_EQ(accesses[k].address, c.addresses[k]);
            EXPECT_EQ(accesses[k].time, 400 + static_cast<int>(k) * c.wait);
            EXPECT_EQ(accesses[k].ioMarker != 0, k != 0);
            if (c.op & 0x80) {
                EXPECT_EQ(accesses[k].value, (c.value >> (8 * (n - 1 - k))) & 0xFF);
            }
        }
        if (!(c.op & 0x80)) {
            EXPECT_EQ(cpu.d[0], c.value);
        }
        EXPECT_EQ(cpu.ioMarker, 0u);
    }
}

TEST_F(Movep, OnlyTheFirstByteTakesTheCapture) {
    // MOVEP at 0x1000 writes over the two words of the next instruction,
    // ORI.W #$0001,D2 (0042 0001), at 0x1004 and 0x1006. The next instruction
    // runs from the words captured before the first byte was stored; a
    // capture by a later byte would have taken a half-changed opcode.
    struct Case {
        const char* name;
        uint16_t op;
        uint32_t value;
        uint16_t word0After, word1After;
    } const cases[] = {
        {"MOVEP.W", 0x0388, 0x0A0B, 0x0A42, 0x0B01},
        {"MOVEP.L", 0x03C8, 0x0A0B0C0D, 0x0A42, 0x0B01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({c.op, 0x0000, 0x0042, 0x0001, 0x4E71, 0x4E71});
        cpu.a[0] = 0x1004;
        cpu.d[1] = c.value;
        cpu.d[2] = 0x101;
        run(0);
        EXPECT_EQ(peek16(0x1004), c.word0After);
        EXPECT_EQ(peek16(0x1006), c.word1After);
        run(0);
        // The old ORI.W #1,D2; the words as the first or a later byte left
        // them would be an EORI.W and clear or change bits.
        EXPECT_EQ(cpu.d[2], 0x101u);
        EXPECT_EQ(cpu.pc, 0x1008u);
    }
}

TEST_F(Movep, UnmappedBytes) {
    // Reads give all ones without a fault.
    resetAt(0x1000);
    program(0x1000, {0x0148, 0x0000}); // MOVEP.L 0(A0),D0
    cpu.a[0] = 0x200000;
    const uint32_t ssp = cpu.a[7];
    EXPECT_EQ(run(0), 24);
    EXPECT_EQ(cpu.d[0], 0xFFFFFFFFu);
    EXPECT_EQ(cpu.a[7], ssp);

    // Each unwritable byte raises a bus error of its own; the second frame's
    // PC is the handler address that the first one set.
    startFresh({0x0188, 0x0000}); // MOVEP.W D0,0(A0)
    cpu.a[0] = 0x200000;
    EXPECT_EQ(run(0), 56 + 56 + 16);
    EXPECT_EQ(cpu.lastInstructionCycles, 16);
    EXPECT_EQ(cpu.a[7], ssp - 28);
    EXPECT_EQ(cpu.pc, vectorHandler(2));
    EXPECT_EQ(peek32(ssp - 4), 0x1004u);
    EXPECT_EQ(peek32(ssp - 12), 0x200000u);
    EXPECT_EQ(peek32(ssp - 18), vectorHandler(2));
    EXPECT_EQ(peek32(ssp - 26), 0x200002u);
}

TEST_F(Movep, WrapsPastTheTopOfTheAddressSpace) {
    startFresh({0x01C8, 0x0000}); // MOVEP.L D0,0(A0)
    cpu.a[0] = 0xFFFFFC;
    cpu.d[0] = 0x12345678;
    pokeByteRaw(0, 0xEE);
    pokeByteRaw(2, 0xEE);
    EXPECT_EQ(run(0), 24);
    ASSERT_EQ(accesses.size(), 2u);
    EXPECT_EQ(accesses[0].address, 0xFFFFFCu);
    EXPECT_EQ(accesses[0].value, 0x12u);
    EXPECT_EQ(accesses[1].address, 0xFFFFFEu);
    EXPECT_EQ(accesses[1].value, 0x34u);
    EXPECT_EQ(peek8(0), 0x56);
    EXPECT_EQ(peek8(2), 0x78);
    EXPECT_EQ(cpu.a[0], 0xFFFFFCu);
}

} // namespace
} // namespace korvo::test
