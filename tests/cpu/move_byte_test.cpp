// MOVE.B: access times per source and destination form, register interplay,
// the capture rule of absolute long destinations, and faults.
#include <gtest/gtest.h>
#include <vector>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

struct Form {
    const char* name;
    unsigned mode, reg;             // EA field
    std::vector<uint16_t> ext;      // its extension words
    int readAt;                     // source: read time after T0, -1 none
    int charge;                     // cycles charged for this side
    bool usesCredit;
};

// Sources read the recording region at 0xFF8010 (A0 = 0xFF8010, D1 = 0).
const Form kSources[] = {
    {"D2", 0, 2, {}, -1, 0, false},
    {"A2", 1, 2, {}, -1, 0, false},
    {"(A0)", 2, 0, {}, 4, 4, false},
    {"(A0)+", 3, 0, {}, 4, 4, false},
    {"-(A0)", 4, 0, {}, 8, 8, true},
    {"d16(A0)", 5, 0, {0x0002}, 8, 8, false},
    {"d8(A0,D1)", 6, 0, {0x1004}, 12, 12, true},
    {"abs.W", 7, 0, {0x8020}, 8, 8, false},
    {"abs.L", 7, 1, {0x00FF, 0x8030}, 12, 12, false},
    {"#imm", 7, 4, {0x00AB}, -1, 4, false},
};

// Destinations write the recording region at 0xFF8100 (A1 = 0xFF8100).
struct Dest {
    const char* name;
    unsigned mode, reg;
    std::vector<uint16_t> ext;
    int writeAfterS;                // write time after T0 + S, -1 none
    int charge;
    int steps;                      // internal steps (each 2 cycles over the nominal count)
};
const Dest kDestinations[] = {
    {"D3", 0, 3, {}, -1, 0, 0},
    {"(A1)", 2, 1, {}, 0, 4, 0},
    {"(A1)+", 3, 1, {}, 0, 4, 0},
    {"-(A1)", 4, 1, {}, 0, 4, 0},
    {"d16(A1)", 5, 1, {0x0010}, 4, 8, 0},
    {"d8(A1,D1)", 6, 1, {0x1020}, 8, 12, 1},
    {"abs.W", 7, 0, {0x8200}, 4, 8, 0},
    {"abs.L", 7, 1, {0x00FF, 0x8300}, 8, 12, 0},
};

class MoveByte : public CpuFixture {};

TEST_F(MoveByte, AccessTimesChargesAndNominalCountsOverEveryFormPair) {
    for (int credit : {0, 4}) {
        for (const Form& src : kSources) {
            for (const Dest& dst : kDestinations) {
                SCOPED_TRACE(std::string(src.name) + "," + dst.name + " credit " + std::to_string(credit));
                SetUp();
                resetAt(0x1000);
                std::vector<uint16_t> words{static_cast<uint16_t>(0x1000 | dst.reg << 9 | dst.mode << 6 |
                                                                  src.mode << 3 | src.reg)};
                words.insert(words.end(), src.ext.begin(), src.ext.end());
                words.insert(words.end(), dst.ext.begin(), dst.ext.end());
                uint32_t a = 0x1000;
                for (uint16_t w : words) {
                    poke16(a, w);
                    a += 2;
                }
                cpu.a[0] = 0xFF8010;
                cpu.a[1] = 0xFF8100;
                cpu.a[2] = 0x55;
                cpu.d[2] = 0x12;
                cpu.d[1] = 0;
                cpu.Odometer = 1000;
                cpu.pairingCredit = credit;
                ioValue = 0x80;
                const int32_t total = run(0);

                const int given = src.usesCredit ? credit : 0;
                const int s = 4 + src.charge;
                size_t next = 0;
                if (src.readAt >= 0) {
                    ASSERT_GT(accesses.size(), next);
                    EXPECT_EQ(accesses[next].kind, 'r');
                    EXPECT_EQ(accesses[next].time, 1000 + src.readAt - given);
                    ++next;
                }
                if (dst.writeAfterS >= 0) {
                    ASSERT_GT(accesses.size(), next);
                    EXPECT_EQ(accesses[next].kind, 'w');
                    EXPECT_EQ(accesses[next].time, 1000 + s + dst.writeAfterS - given);
                    ++next;
                }
                EXPECT_EQ(accesses.size(), next);
                EXPECT_EQ(total, s + dst.charge - given);
                const int steps = (src.mode == 4 || src.mode == 6) + dst.steps;
                EXPECT_EQ(cpu.lastInstructionCycles, s + dst.charge - 2 * steps);
                EXPECT_EQ(cpu.pairingCredit, 0);
                EXPECT_EQ(cpu.pc, a);
            }
        }
    }
}

TEST_F(MoveByte, RegisterStepsAndWraps) {
    struct Case {
        const char* name;
        uint16_t op;
        uint32_t a0, a6, a7;
        uint32_t readAt, writeAt;   // RAM addresses; the byte moved is 0x5A
        uint32_t a0After, a6After, a7After;
    } cases[] = {
        {"(A0)+,(A0)", 0x1098, 0x2001, 0, 0x9000, 0x2001, 0x2002, 0x2002, 0, 0x9000},
        {"(A0)+,(A0)+", 0x10D8, 0x2001, 0, 0x9000, 0x2001, 0x2002, 0x2003, 0, 0x9000},
        {"-(A0),-(A0)", 0x1120, 0x2004, 0, 0x9000, 0x2003, 0x2002, 0x2002, 0, 0x9000},
        {"(A7)+,D0", 0x101F, 0, 0, 0x9000, 0x9000, 0, 0, 0, 0x9002},
        {"-(A7),D0", 0x1027, 0, 0, 0x9000, 0x8FFE, 0, 0, 0, 0x8FFE},
        {"(A6)+,D0", 0x101E, 0, 0x3000, 0x9000, 0x3000, 0, 0, 0x3001, 0x9000},
        {"D0,-(A7)", 0x1F00, 0, 0, 0x9000, 0, 0x8FFE, 0, 0, 0x8FFE},
        {"D0,(A7)+", 0x1EC0, 0, 0, 0x9000, 0, 0x9000, 0, 0, 0x9002},
        {"D0,-(A6)", 0x1D00, 0, 0x3000, 0x9000, 0, 0x2FFF, 0, 0x2FFF, 0x9000},
        {"(A0)+,D0 wraps", 0x1018, 0xFFFFFFFF, 0, 0x9000, 0, 0, 0, 0, 0x9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        resetAt(0x1000);
        program(0x1000, {c.op});
        cpu.a[0] = c.a0;
        cpu.a[6] = c.a6;
        cpu.a[7] = c.a7;
        cpu.d[0] = 0x5A;
        if (c.readAt && c.readAt < kRamSize)
            pokeByteRaw(c.readAt, 0x5A);
        run(0);
        if (c.writeAt) {
            EXPECT_EQ(peek8(c.writeAt), 0x5A);
        }
        if (c.readAt) {
            EXPECT_EQ(cpu.d[0] & 0xFF, 0x5Au);
        }
        EXPECT_EQ(cpu.a[0], c.a0After);
        EXPECT_EQ(cpu.a[6], c.a6After);
        EXPECT_EQ(cpu.a[7], c.a7After);
    }
}

TEST_F(MoveByte, FlagsAndAddressRegisterSource) {
    resetAt(0x1000);
    program(0x1000, {0x1001, 0x1009, 0x103C, 0x12AB});  // MOVE.B D1,D0; MOVE.B A1,D0; MOVE.B #$AB,D0
    cpu.d[0] = 0xFFFFFFFF;
    cpu.d[1] = 0x80;
    cpu.a[1] = 0x12345600;
    cpu.sr = 0x2710; // X set
    EXPECT_EQ(run(0), 4);
    EXPECT_EQ(cpu.d[0], 0xFFFFFF80u);
    EXPECT_EQ(cpu.sr & 0x1F, 0x18u); // X kept, N
    EXPECT_EQ(run(0), 4);
    EXPECT_EQ(cpu.d[0], 0xFFFFFF00u);
    EXPECT_EQ(cpu.sr & 0x1F, 0x14u); // Z
    EXPECT_EQ(run(0), 8);
    EXPECT_EQ(cpu.d[0], 0xFFFFFFABu);
    EXPECT_EQ(cpu.sr & 0x0F, 0x08u);
}

TEST_F(MoveByte, AbsoluteLongDestinationDropsTheCaptureOnlyForAMemorySource) {
    // The write puts 0x12 over the high byte of the next instruction,
    // MOVE.B D0,(A7)+ (0x1EC0), which becomes MOVE.B D0,(A1)+ (0x12C0).
    for (bool memorySource : {false, true}) {
        SCOPED_TRACE(memorySource ? "(A0) source" : "D0 source");
        SetUp();
        resetAt(0x1000);
        const uint16_t op = memorySource ? 0x13D0 : 0x13C0;
        program(0x1000, {op, 0x0000, 0x1006, 0x1EC0});   // ...; then MOVE.B D0,(A7)+ at 0x1006
        cpu.d[0] = 0x12;
        cpu.a[1] = 0x5000;
        cpu.a[0] = 0x3000;
        pokeByteRaw(0x3000, 0x12);
        const uint32_t sp = cpu.a[7];
        run(0);
        EXPECT_EQ(peek16(0x1006), 0x12C0);
        run(0);
        if (memorySource) {
            EXPECT_EQ(cpu.a[7], sp);
            EXPECT_EQ(cpu.a[1], 0x5001u);
        } else {
            EXPECT_EQ(cpu.a[7], sp + 2);
            EXPECT_EQ(cpu.a[1], 0x5000u);
        }
    }
}

TEST_F(MoveByte, WriteToUnmappedAddressRaisesBusErrorWithTheNewFlags) {
    resetAt(0x1000);
    program(0x1000, {0x1080}); // MOVE.B D0,(A0)
    cpu.d[0] = 0x80;
    cpu.a[0] = 0x200000;       // beyond RAM, below the I/O region
    const uint32_t ssp = cpu.a[7];
    EXPECT_EQ(run(0), 8 + 56);
    EXPECT_EQ(cpu.a[7], ssp - 14);
    EXPECT_EQ(peek32(ssp - 4), 0x1002u);         // PC of the next instruction
    EXPECT_EQ(peek16(ssp - 6) & 0x1F, 0x08u);    // N of the value moved
    EXPECT_EQ(peek16(ssp - 8), 0x1080u);         // the opcode
    EXPECT_EQ(peek32(ssp - 12), 0x200000u);      // the access address
    EXPECT_EQ(peek16(ssp - 14), (0x1080 & 0xFFE0) | 5);
    EXPECT_EQ(cpu.pc, vectorHandler(2));
}

TEST_F(MoveByte, SourceBusErrorWithAnExtensionDestinationWritesNothing) {
    // The read callback asks for a bus error; the d16(A1) destination must
    // not take the handler's first word as its displacement.
    resetAt(0x1000);
    program(0x1000, {0x1350, 0x0010}); // MOVE.B (A0),16(A1)
    cpu.a[0] = 0xFF8000;
    cpu.a[1] = 0x4000;
    onAccess = [](const Access&) { cpuRequestBusError(); };
    const uint32_t ssp = cpu.a[7];
    run(0);
    EXPECT_EQ(cpu.a[7], ssp - 14);
    EXPECT_EQ(peek32(ssp - 4), 0x1002u); // past the source's (no) extension words
    EXPECT_EQ(cpu.pc, vectorHandler(2)); // the handler runs from its first word
    for (uint32_t a = 0x4000; a < 0x4020; ++a)
        EXPECT_EQ(peek8(a), 0) << a;
}

TEST_F(MoveByte, UserModeStackStepAfterAFaultGoesToTheUserStack) {
    // MOVE.B (A7)+,D0 in user mode whose read faults: the frame is built on
    // the supervisor stack and the step lands in the user stack pointer.
    resetAt(0x1000, 0x0000);
    program(0x1000, {0x101F});
    const uint32_t usp = 0xFF8000; // the recording region
    cpu.a[7] = usp;
    cpu.ASP = 0x10000;
    onAccess = [](const Access&) { cpuRequestBusError(); };
    run(0);
    EXPECT_TRUE(cpu.sr & 0x2000);
    EXPECT_EQ(cpu.a[7], 0x10000u - 14); // the frame stays
    EXPECT_EQ(cpu.ASP, usp + 2);        // the user stack stepped
}

TEST_F(MoveByte, WaitStateOfTheReadMovesTheWrite) {
    resetAt(0x1000);
    program(0x1000, {0x1290}); // MOVE.B (A0),(A1)
    cpu.a[0] = 0xFF8000;
    cpu.a[1] = 0xFF8002;
    ioWaitStates = 4;
    EXPECT_EQ(run(0), 12 + 8);
    ASSERT_EQ(accesses.size(), 2u);
    EXPECT_EQ(accesses[0].time, 4);
    EXPECT_EQ(accesses[0].ioMarker, 0u);
    EXPECT_EQ(accesses[1].time, 12);
    EXPECT_NE(accesses[1].ioMarker, 0u);
    EXPECT_EQ(cpu.ioMarker, 0u);
}

TEST_F(MoveByte, IllegalNeighboursTrap) {
    for (uint16_t op : {0x1040, 0x107F, 0x103D, 0x15C0, 0x1E48, 0x1FC0})
        expectIllegal(op);
}

} // namespace
} // namespace korvo::test
