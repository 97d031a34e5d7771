// Where the handlers of lines 8 and 9 meet the rest of the core: a long
// that crosses the end of its record and faults in its first word, a write
// whose walk meets a faulting callback before the RAM record, the
// callback marker after a faulting access, a fault at the user stack, and
// a zero divide next to an interrupt that its own read requested.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "cpu/interrupts.h"
#include "tests/support/line8_9_fixture.h"

namespace korvo::test {
namespace {

class Line89Meeting : public Line89Fixture {
public:
    // A callback record just below the recording region whose every access
    // asks for a bus error: a long at its last word crosses into the
    // recording region, where any access of its low word is seen.
    static constexpr uint32_t kFaultLow = 0xFF7F00, kFaultHigh = 0xFF7FFF;
    static int faultingCalls;
    static uint32_t faultingRead(uint32_t, const DataRegion*, int32_t) {
        ++faultingCalls;
        cpuRequestBusError();
        return 0x1234;
    }
    static void faultingWrite(uint32_t, uint32_t, const DataRegion*, int32_t) {
        ++faultingCalls;
        cpuRequestBusError();
    }
    void faultingRecordBelowTheRecordingRegion(bool reads) {
        std::vector<DataRegion>& list = reads ? readWord : writeWord;
        void* handler = reads ? reinterpret_cast<void*>(&faultingRead) : reinterpret_cast<void*>(&faultingWrite);
        list.insert(list.begin(), DataRegion{kFaultLow, kFaultHigh, handler, nullptr});
        install();
        faultingCalls = 0;
    }
};
int Line89Meeting::faultingCalls = 0;

// A long whose high word lies in the last word of a record and whose low
// word lies in the next: a bus error on the high word ends the instruction
// there, so the low word is neither read nor written. A read of the whole
// long where no read record holds its high word gives all ones without a
// call, so the write forms reach their write. The flags start as X Z C.
TEST_F(Line89Meeting, ALongCrossingTheEndOfItsRecordEndsAtAFaultInItsHighWord) {
    struct Case {
        const char* name;
        uint16_t opcode;
        bool readFaults;          // else the write does
        uint32_t a0, a1;          // A0 names the operand that crosses
        uint32_t a0After, a1After;
        int32_t charged;
        uint32_t ccrAfter;
    } const cases[] = {
        {"SUB.L (A0),D0", 0x9090, true, 0xFF7FFE, 0x3000, 0xFF7FFE, 0x3000, 8 + 56, 0x15},
        {"OR.L (A0)+,D0", 0x8098, true, 0xFF7FFE, 0x3000, 0xFF7FFE, 0x3000, 8 + 56, 0x15},
        {"SUBA.L (A0),A1", 0x93D0, true, 0xFF7FFE, 0x3000, 0xFF7FFE, 0x3000, 56, 0x15},
        {"SUB.L D0,(A0), read", 0x9190, true, 0xFF7FFE, 0x3000, 0xFF7FFE, 0x3000, 12 + 56, 0x15},
        {"SUBX.L -(A0),-(A1), source", 0x9388, true, 0xFF8002, 0x3000, 0xFF7FFE, 0x3000, 56, 0x15},
        // 0xFFFFFFFF - 0x11112222: N; OR.L keeps X and sets N.
        {"SUB.L D0,(A0), write", 0x9190, false, 0xFF7FFE, 0x3000, 0xFF7FFE, 0x3000, 12 + 56, 0x08},
        {"OR.L D0,-(A0), write", 0x81A0, false, 0xFF8002, 0x3000, 0xFF7FFE, 0x3000, 16 + 56, 0x18},
        // The source 0 from RAM: 0xFFFFFFFF - 0 - X.
        {"SUBX.L -(A1),-(A0), write", 0x9189, false, 0xFF8002, 0x3004, 0xFF7FFE, 0x3000, 56, 0x08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t end = startFaultCase(c.opcode);
        faultingRecordBelowTheRecordingRegion(c.readFaults);
        cpu.a[0] = c.a0;
        cpu.a[1] = c.a1;
        cpu.d[0] = 0x11112222;
        EXPECT_EQ(run(0), c.charged);
        EXPECT_EQ(faultingCalls, 1);
        EXPECT_TRUE(accesses.empty()) << "an access of the low word at " << std::hex << accesses[0].address;
        EXPECT_EQ(cpu.a[0], c.a0After);
        EXPECT_EQ(cpu.a[1], c.a1After);
        EXPECT_EQ(cpu.d[0], 0x11112222u);
        expectEndedAtFault(end, 2, c.ccrAfter, 0xFF7FFE);
    }
}

// A write that meets a callback record asking for a bus error and then the
// direct RAM record below it: the write ends at the fault, so RAM keeps its
// value. The flags start as X Z C; the operands in RAM are 0x5555...
TEST_F(Line89Meeting, AWriteEndsAtTheRecordWhoseCallbackFaulted) {
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t a0, a1;
        int calls;                // of the faulting callback
        int32_t charged;
        uint32_t ccrAfter;        // from the operation, set before the write
    } const cases[] = {
        // 0x55 - 0x11 and 0x55 | 0x11, at each size.
        {"SUB.B D0,(A0)", 0x9110, 0x3001, 0, 1, 8 + 56, 0x00},
        {"SUB.W D0,(A0)+", 0x9158, 0x3000, 0, 1, 8 + 56, 0x00},
        {"OR.L D0,(A0), two calls", 0x8190, 0x3000, 0, 2, 12 + 56, 0x10},
        {"SUBX.W -(A1),-(A0)", 0x9149, 0x3002, 0x4002, 1, 56, 0x00},
        {"SBCD -(A1),-(A0)", 0x8109, 0x3001, 0x4001, 1, 56, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t end = startFaultCase(c.opcode);
        for (std::vector<DataRegion>* list : {&writeByte, &writeWord})
            list->insert(list->begin(), DataRegion{0x3000, 0x30FF, reinterpret_cast<void*>(&faultingWrite), nullptr});
        install();
        faultingCalls = 0;
        poke32(0x3000, 0x55555555);
        poke32(0x4000, 0x11111111);
        cpu.a[0] = c.a0;
        cpu.a[1] = c.a1;
        cpu.d[0] = 0x11111111;
        EXPECT_EQ(run(0), c.charged);
        EXPECT_EQ(faultingCalls, c.calls);
        EXPECT_EQ(peek32(0x3000), 0x55555555u);
        const uint32_t faultAt = c.a1 ? c.a0 - (c.opcode >> 12 == 8 ? 1 : 2) : c.a0;
        expectEndedAtFault(end, 2, c.ccrAfter, faultAt);
    }

    // The low word of a long that crosses the end of a direct record walks
    // on its own and ends at the faulting callback too: SUB.L D0,(A0) with
    // the high word stored at 0x2FFE.
    const uint32_t end = startFaultCase(0x9190);
    writeWord.insert(writeWord.begin(),
                     {DataRegion{0x2000, 0x2FFF, nullptr, ram.data() + 0x2000},
                      DataRegion{0x3000, 0x30FF, reinterpret_cast<void*>(&faultingWrite), nullptr}});
    install();
    faultingCalls = 0;
    poke32(0x2FFE, 0x55555555);
    cpu.a[0] = 0x2FFE;
    cpu.d[0] = 0x11111111;
    EXPECT_EQ(run(0), 12 + 56);
    EXPECT_EQ(faultingCalls, 1);
    EXPECT_EQ(peek16(0x2FFE), 0x4444u);
    EXPECT_EQ(peek16(0x3000), 0x5555u);
    expectEndedAtFault(end, 2, 0x00, 0x3000);
}

// After a bus error that a callback asked for, the instruction leaves the
// callback marker clear, so the first I/O access of the exception handler,
// in the same slice, counts as its instruction's first. MOVE.W (A2),D7 is
// the handler's first instruction.
TEST_F(Line89Meeting, TheHandlerAfterACallbackFaultSeesTheMarkerClear) {
    struct Case {
        const char* name;
        uint16_t opcode;
        int faultAtCall;           // the recording region's call that asks for the bus error
    } const cases[] = {
        {"SUB.W (A0),D0", 0x9050, 0},
        {"OR.L (A0),D0", 0x8090, 0},
        {"SUB.W D0,(A0), write", 0x9150, 1},
        {"OR.B D0,(A0)+, write", 0x8118, 1},
        {"SUBA.W (A0),A1", 0x92D0, 0},
        {"SUBX.B -(A0),-(A1), write", 0x9308, 2},
        {"SBCD -(A0),-(A1), destination", 0x8308, 1},
        {"DIVU (A0),D0", 0x80D0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        placeFresh(c.opcode);
        program(vectorHandler(2), {0x3E12}); // MOVE.W (A2),D7
        cpu.a[0] = 0xFF8010;
        cpu.a[1] = 0xFF8020;
        cpu.a[2] = 0xFF8100;
        static int faultAt;
        faultAt = c.faultAtCall;
        onAccess = [](const Access&) {
            if (static_cast<int>(accesses.size()) - 1 == faultAt)
                cpuRequestBusError();
        };
        run(120);
        ASSERT_FALSE(accesses.empty());
        const Access& handlerRead = accesses.back();
        EXPECT_EQ(handlerRead.address, 0xFF8100u);
        EXPECT_EQ(handlerRead.ioMarker, 0u);
    }
}

// In user mode a fault in an access at -(A7) or (A7)+ switches to the
// supervisor stack: a predecrement made before the access stays in the user
// stack pointer, now put aside, a postincrement is not made, and the frame
// on the supervisor stack stays as stacked. The user stack lies where reads
// give all ones and writes fault (0x200000), or at an odd address.
TEST_F(Line89Meeting, AFaultAtTheUserStackLeavesTheFrameWhole) {
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t usp, uspAfter;
        int vector;
    } const cases[] = {
        {"SUB.W -(A7),D0, odd", 0x9067, 0x5001, 0x4FFF, 3},
        {"SUB.W (A7)+,D0, odd", 0x905F, 0x5001, 0x5001, 3},
        {"OR.W D0,-(A7), write", 0x8167, 0x200002, 0x200000, 2},
        {"OR.B D0,(A7)+, write", 0x811F, 0x200000, 0x200000, 2},
        {"SUB.L D0,-(A7), write", 0x91A7, 0x200004, 0x200000, 2},
        {"SUBX.W -(A7),-(A7), write", 0x9F4F, 0x200004, 0x200000, 2},
        {"SBCD -(A7),-(A7), write", 0x8F0F, 0x200004, 0x200000, 2},
        {"SUBX.L -(A7),-(A7), source odd", 0x9F8F, 0x5005, 0x5001, 3},
        {"SUBA.L -(A7),A1, odd", 0x93E7, 0x5005, 0x5001, 3},
        {"DIVU -(A7),D0, odd", 0x80E7, 0x5003, 0x5001, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t end = placeFresh(c.opcode, {}, 0x0000);
        cpu.a[7] = c.usp;
        cpu.ASP = 0x10000;
        run(0);
        EXPECT_TRUE(cpu.sr & 0x2000);
        EXPECT_EQ(cpu.ASP, c.uspAfter);
        EXPECT_EQ(cpu.a[7], 0x10000u - 14);
        EXPECT_EQ(cpu.pc, vectorHandler(c.vector));
        EXPECT_EQ(group0Frame(0x10000).pc, end);
        EXPECT_EQ(group0Frame(0x10000).sr & 0x2000, 0u);
        EXPECT_EQ(group0Frame(0x10000).ir, c.opcode);
    }
}

// A zero divide whose divisor read requests an interrupt: the zero divide
// is entered first, then the interrupt at the end of the instruction, whose
// frame holds the zero divide's handler. A completed division is followed
// by the interrupt with the next instruction's address.
TEST_F(Line89Meeting, AnInterruptRequestedByTheDivisorReadFollowsTheDivision) {
    for (uint16_t divisor : {0, 2}) {
        SCOPED_TRACE(divisor);
        const uint32_t end = placeFresh(0x80D0, {}, 0x2300); // DIVU (A0),D0
        cpu.a[0] = 0xFF8010;
        cpu.d[0] = 100;
        ioValue = divisor;
        onAccess = [](const Access&) { cpuRequestInterrupt(5, -1); };
        const uint32_t ssp = cpu.a[7];
        run(0);
        EXPECT_EQ(cpu.pc, vectorHandler(29));
        EXPECT_EQ((cpu.sr >> 8) & 7, 5u);
        if (divisor == 0) {
            EXPECT_EQ(peek32(ssp - 4), end);             // the zero divide's frame
            EXPECT_EQ(peek32(ssp - 10), vectorHandler(5)); // the interrupt's
            EXPECT_EQ(cpu.a[7], ssp - 12);
            EXPECT_EQ(cpu.d[0], 100u);
        } else {
            EXPECT_EQ(peek32(ssp - 4), end);
            EXPECT_EQ(cpu.a[7], ssp - 6);
            EXPECT_EQ(cpu.d[0], 50u);
        }
    }
}

} // namespace
} // namespace korvo::test
