// The prefetch capture: which words of the next instruction a store takes
// effect on, and which it does not.
#include <gtest/gtest.h>
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class PrefetchCapture : public CpuFixture {};

// MOVE.B D0,(A0) at 0x1000 stores 0x77 into the instruction at 0x1002:
// MOVE.B #$11,D1 (0x123C 0x0011) or MOVE.B abs.L,D1 (0x1239 hi lo).
TEST_F(PrefetchCapture, StoreIntoTheNextInstruction) {
    struct Case {
        const char* name;
        std::vector<uint16_t> next;
        uint32_t storeAt;
        uint32_t d1After;
    } cases[] = {
        // The first extension word comes from the capture: the old immediate.
        {"immediate", {0x123C, 0x0011}, 0x1005, 0x11},
        // The high word of an abs.L address is captured too: 0x0040, not 0x770040.
        {"high word of abs.L", {0x1239, 0x0000, 0x0040}, 0x1005, 0x55},
        // Its low word lies beyond the capture and is read as changed: 0x0077.
        {"low word of abs.L", {0x1239, 0x0000, 0x0040}, 0x1007, 0x77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({0x1080}); // MOVE.B D0,(A0)
        uint32_t a = 0x1002;
        for (uint16_t w : c.next) {
            poke16(a, w);
            a += 2;
        }
        pokeByteRaw(0x40, 0x55);
        pokeByteRaw(0x77, 0x77);
        cpu.d[0] = 0x77;
        cpu.a[0] = c.storeAt;
        run(0);
        EXPECT_EQ(peek8(c.storeAt), 0x77);
        run(0);
        EXPECT_EQ(cpu.d[1] & 0xFF, c.d1After);
    }
}

TEST_F(PrefetchCapture, CallbackStoresTakeNoCaptureAndLeaveAnEarlierOne) {
    resetAt(0x1000);
    // MOVE.B D0,(A0) captures at 0x1002; MOVE.B D0,(A1) into the recording
    // region must leave that capture in place.
    program(0x1000, {0x1080, 0x1280});
    cpu.a[0] = 0x3000;
    cpu.a[1] = 0xFF8000;
    run(0);
    EXPECT_EQ(cpu.prefetchPtr, ram.data() + 0x1002);
    run(0);
    EXPECT_EQ(cpu.prefetchPtr, ram.data() + 0x1002);
    ASSERT_EQ(accesses.size(), 1u);
}

TEST_F(PrefetchCapture, AnExceptionClearsTheCapture) {
    startFresh({0x1080, 0x4AFC});
    cpu.a[0] = 0x3000;
    run(0);
    ASSERT_NE(cpu.prefetchPtr, nullptr);
    run(0);
    EXPECT_EQ(cpu.prefetchPtr, nullptr);
}

// What runs next must not depend on where the slices end: each case runs
// its instructions in one slice, then again one instruction per slice.
// The capture's words are kept only where memory comes to differ from
// them, by the very store, by a plain write or by a callback.
TEST_F(PrefetchCapture, WhatRunsNextIsTheSameInOneSliceOrInMany) {
    struct Case {
        const char* name;
        std::vector<uint16_t> code; // at 0x1000
        int instructions;
        uint32_t a0, a1;
        uint32_t d1After;
        size_t ioAccesses;
        uint32_t d0 = 0xAABBCC77, d1 = 0;
    } cases[] = {
        // MOVE.B D0,(A0) into the next instruction's immediate; MOVE.B #$11,D1.
        {"store into the next instruction", {0x1080, 0x123C, 0x0011}, 2, 0x1005, 0, 0x11, 0},
        // MOVEP.L D0,0(A0) at A0 = 0x1000: its third and fourth bytes, plain
        // writes, land on MOVEQ #1,D1 at 0x1004 and the NOP after it.
        {"plain bytes of MOVEP", {0x01C8, 0x0000, 0x7201, 0x4E71}, 2, 0x1000, 0, 1, 0},
        // MOVE.B D0,(A0) captures at 0x1002; there MOVE.B D0,(A1) writes an
        // I/O register whose callback stores MOVEQ #1,D1 over it; BRA.S
        // back runs it from the capture again, not as the MOVEQ.
        {"callback store", {0x1080, 0x1280, 0x60FC}, 4, 0x3000, kIoLow, 0, 2},
        // MOVEM.L D0-D1,(A0) over MOVEQ #1,D1 at 0x1004 with D0 = MOVEQ #5,D1
        // and NOP: the second store captures D0's words again, which run.
        {"MOVEM, second store captures the first's words", {0x48D0, 0x0003, 0x7201, 0x4E71}, 2, 0x1004, 0, 5, 0,
         0x72054E71, 0x4E714E71},
        // From 0x1000 only the second store lands on the MOVEQ: it runs as
        // captured.
        {"MOVEM, last store into the next instruction", {0x48D0, 0x0003, 0x7201, 0x4E71}, 2, 0x1000, 0, 1, 0,
         0x72054E71, 0x4E714E71},
        // MOVEM.L D0-D1,-(A0) from 0x100C: D1 at 0x1008, then D0 over the MOVEQ.
        {"MOVEM to -(A0)", {0x48E0, 0xC000, 0x7201, 0x4E71}, 2, 0x100C, 0, 1, 0, 0x72054E71, 0x4E714E71},
        // The block lies just past the next instruction's two words.
        {"MOVEM beside the next instruction", {0x48D0, 0x0003, 0x7201, 0x4E71}, 2, 0x1008, 0, 1, 0, 0x72054E71,
         0x4E714E71},
    };
    for (const Case& c : cases) {
        // The slice of all the instructions but the last, as the slices of
        // one instruction each measure it.
        int32_t allButLast = 0;
        for (bool oneSlice : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (oneSlice ? ", one slice" : ", a slice each"));
            startFresh(c.code);
            cpu.d[0] = c.d0;
            cpu.d[1] = c.d1;
            cpu.a[0] = c.a0;
            cpu.a[1] = c.a1;
            size_t io = 0;
            onAccess = [&](const Access&) {
                ++io;
                pokeByteRaw(0x1002, 0x72);
                pokeByteRaw(0x1003, 0x01);
            };
            if (oneSlice) {
                // Budget left over for the last one, less than its own count.
                run(allButLast + 4);
            } else {
                for (int i = 0; i < c.instructions; ++i) {
                    const int32_t used = run(0);
                    if (i + 1 < c.instructions)
                        allButLast += used;
                }
            }
            EXPECT_EQ(cpu.d[1], c.d1After);
            EXPECT_EQ(io, c.ioAccesses);
            onAccess = nullptr;
        }
    }
}

// The host changes the captured instruction between slices (as a debugger's
// poke would): the next slice still runs it as captured.
TEST_F(PrefetchCapture, AChangeBetweenSlicesLeavesTheCapturedWords) {
    startFresh({0x1080, 0x7201}); // MOVE.B D0,(A0); MOVEQ #1,D1
    cpu.a[0] = 0x3000;
    run(0);
    poke16(0x1002, 0x7202); // MOVEQ #2,D1
    run(0);
    EXPECT_EQ(cpu.d[1], 1u);
    // Run again from 0x1002 once a store elsewhere has captured anew.
    program(0x1004, {0x1080, 0x60FA}); // MOVE.B D0,(A0); BRA.S 0x1002
    run(0);
    run(0);
    run(0);
    EXPECT_EQ(cpu.d[1], 2u);
}

} // namespace
} // namespace korvo::test
