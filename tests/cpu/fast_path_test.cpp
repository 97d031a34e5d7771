// The handlers' fast paths against their general handlers (cpu/fast_path.h):
// an instruction that meets something its fast path does not take (a
// callback, a fault, an odd address, a store into the next instruction's
// words, a capture that differs from memory) must end exactly as the general
// handler alone ends it. Each case runs twice on a fresh machine: once as
// the core runs it, and once under an instruction observer, whose entries
// run every instruction through the plain table's general handler; then the
// cycles, registers, memory and every callback with its cycle time must
// agree. The cases put the fast path's effects where they would show: a
// register stepped by the source before the destination leaves the fast
// path, a pairing credit spent, A7 stepped by a byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cpu/observe.h"
#include "tests/support/cpu_fixture.h"
#include "tests/support/observed_mix.h"

namespace korvo::test {
namespace {

struct Case {
    const char* name;
    std::vector<uint16_t> code; // at 0x1000, NOPs after it
    uint32_t a0, a1, d0;
    int waitStates = 0;
    int cycles = 60;  // the slice
    uint32_t a7 = 0;  // 0: the fixture's stack
};

const Case kCases[] = {
    // MOVE
    {"source steps, destination in a callback record: MOVE.W (A0)+,0(A1,A0.L)", {0x3398, 0x8800}, 0x2000, 0xFF5FFE, 0},
    {"the same with wait states", {0x3398, 0x8800}, 0x2000, 0xFF5FFE, 0, 2},
    {"source predecrements, destination in a callback record: MOVE.L -(A0),0(A1,A0.W)",
     {0x23A0, 0x8000}, 0x2004, 0xFF6000, 0},
    {"destination odd: MOVE.W (A1)+,(A0)", {0x3099}, 0x2001, 0x3000, 0},
    {"destination unmapped: MOVE.L (A1)+,(A0)+", {0x20D9}, 0x200000, 0x3000, 0},
    {"destination crosses the end of RAM: MOVE.L D0,(A0)", {0x2080}, 0xFFFFE, 0, 0x12345678},
    {"destination is the next instruction: MOVE.W D0,(A0)", {0x3080, 0x4E71, 0x4E71}, 0x1002, 0, 0x7001},
    {"destination is the next instruction's second word: MOVE.L D0,(A0)", {0x2080, 0x4E71, 0x4E71}, 0x1000, 0,
     0x70017002},
    {"source in a callback record: MOVE.B (A0)+,D1", {0x1218}, 0xFF8001, 0, 0, 2},
    {"source odd: MOVE.W (A0)+,D1", {0x3218}, 0x2001, 0, 0},
    {"source crosses the end of RAM: MOVE.L (A0),D1", {0x2210}, 0xFFFFE, 0, 0},
    {"a byte on A7 steps it by 2: MOVE.B D0,-(A7) then MOVE.B (A7)+,D1", {0x1F00, 0x121F}, 0, 0, 0x5A},
    {"a pairing credit spent by the source's internal step: EXG D0,D1 then MOVE.W -(A0),D2",
     {0xC141, 0x3420}, 0x2002, 0, 0x1234},
    {"the credit spent, destination in a callback record: EXG then MOVE.W -(A0),(A1)", {0xC141, 0x32A0}, 0x2002,
     0xFF8010, 0},
    {"an indexed source and destination: MOVE.B 2(A0,D0.W),-4(A1,D0.L)", {0x13B0, 0x0002, 0x08FC}, 0x2000,
     0x3000, 0x10},
    // MOVEA
    {"MOVEA.L (A0)+,A0 loads the register it steps", {0x2058}, 0x2000, 0, 0},
    {"MOVEA.W 4(A0),A7 from a callback record", {0x3E68, 0x0004}, 0xFF8000, 0, 0, 2},
    {"MOVEA.L (A0),A1 at an odd address", {0x2250}, 0x2001, 0, 0},
    // single operands
    {"CLR.B 2(A0,D0.W) in a callback record", {0x4230, 0x0002}, 0xFF8000, 0, 0x10, 2},
    {"CLR.W (A0)+ at an odd address", {0x4258}, 0x2001, 0, 0},
    {"CLR.L -(A0) onto the next instruction", {0x42A0}, 0x1006, 0, 0},
    {"CLR.B (A0) where a read callback lies before RAM in the read list only", {0x4210}, 0xFF8001, 0, 0},
    {"TST.B (A0)+ in a callback record", {0x4A18}, 0xFF8001, 0, 0, 2},
    {"TST.L (A0) across the end of RAM", {0x4A90}, 0xFFFFE, 0, 0},
    {"NEG.W (A0)+ onto the next instruction", {0x4458}, 0x1002, 0, 0},
    {"NOT.L -(A0) in a callback record", {0x46A0}, 0xFF8008, 0, 0, 2},
    {"NEGX.B (A0) at an odd address, X set by the instruction before", {0x4400, 0x4010}, 0x2001, 0, 0},
    // arithmetic and logic with a memory operand
    {"ADD.W (A0)+,D1 from a callback record", {0xD258}, 0xFF8000, 0, 0, 2},
    {"CMP.L 4(A0),D1 at an odd address", {0xB2A8, 0x0004}, 0x2001, 0, 0},
    {"AND.B -(A0),D1 across the end of RAM", {0xC220}, 0x100000, 0, 0},
    {"OR.W (A0),D1 from a callback record", {0x8250}, 0xFF8010, 0, 0},
    {"SUB.L (A0)+,D1 at an odd address", {0x9298}, 0x2001, 0, 0},
    {"ADD.W D1,(A0)+ onto the next instruction", {0xD358}, 0x1002, 0, 0},
    {"EOR.L D1,-(A0) in a callback record", {0xB3A0}, 0xFF8008, 0, 0, 2},
    {"SUB.W D1,(A0) at an odd address", {0x9350}, 0x2001, 0, 0},
    {"OR.B D1,(A0) onto the next instruction", {0x8310}, 0x1003, 0, 0},
    {"CMPA.L (A0)+,A0 steps the register it compares", {0xB1D8}, 0x2000, 0, 0},
    {"ADDA.W (A0),A1 from a callback record", {0xD2D0}, 0xFF8000, 0x1000, 0, 2},
    {"SUBA.L -(A0),A0 at an odd address", {0x91E0}, 0x2003, 0, 0},
    {"ADDI.W #5,(A0) onto the next instruction", {0x0650, 0x0005}, 0x1004, 0, 0},
    {"CMPI.B #1,(A0)+ from a callback record", {0x0C18, 0x0001}, 0xFF8001, 0, 0, 2},
    {"EORI.L #$FFFF0000,-(A0) at an odd address", {0x0AA0, 0xFFFF, 0x0000}, 0x2003, 0, 0},
    {"ADDQ.W #3,(A0)+ in a callback record", {0x5658}, 0xFF8000, 0, 0},
    {"SUBQ.L #1,(A0) onto the next instruction", {0x5390}, 0x1002, 0, 0},
    {"MULU (A0)+,D1 from a callback record", {0xC2D8}, 0xFF8000, 0, 0, 2},
    {"MULS -(A0),D1 at an odd address", {0xC3E0}, 0x2003, 0, 0},
    // MOVEM
    {"MOVEM.L D0-D2,-(A7) into a callback record", {0x48E7, 0xE000}, 0, 0, 0x1234, 2, 60, 0xFF8010},
    {"MOVEM.W (A0)+,D1/D2 across the end of RAM", {0x4C98, 0x0006}, 0xFFFFE, 0, 0},
    {"MOVEM.L D1/D2,(A0) onto the next instruction", {0x48D0, 0x0006}, 0x1002, 0, 0},
    {"MOVEM.L D0/A0/A7,-(A7) holds the register it lowers", {0x48E7, 0x8081}, 0x2000, 0, 0x5},
    // the stack
    {"JSR (A0) to a target outside every fetch record", {0x4E90}, 0x200000, 0, 0},
    {"JSR (A0) pushing into a callback record", {0x4E90}, 0x1040, 0, 0, 0, 60, 0xFF8010},
    {"JSR (A0) pushing onto the target's first words", {0x4E90}, 0x1040, 0, 0, 0, 60, 0x1044},
    {"RTS from a callback record", {0x4E75}, 0, 0, 0, 2, 60, 0xFF8000},
    {"RTS to a target outside every fetch record", {0x4E75}, 0, 0, 0, 0, 60, 0x2010},
    {"LINK A6,#-8 pushing onto its own displacement word", {0x4E56, 0xFFF8}, 0, 0, 0, 0, 60, 0x1006},
    {"LINK A6,#-8 pushing into a callback record", {0x4E56, 0xFFF8}, 0, 0, 0, 0, 60, 0xFF8008},
    {"UNLK A0 from a callback record", {0x4E58}, 0xFF8000, 0, 0, 2},
    {"UNLK A0 at an odd address", {0x4E58}, 0x2001, 0, 0},
    {"PEA (A0) pushing into a callback record", {0x4850}, 0x1234, 0, 0, 0, 60, 0xFF8008},
    {"PEA (A0) pushing onto the next instruction", {0x4850}, 0x1234, 0, 0, 0, 60, 0x1006},
};

class FastPath : public CpuFixture {
protected:
    RunOutcome runCase(const Case& c, bool general) {
        SetUp();
        ioWaitStates = c.waitStates;
        ioValue = 0xA55A;
        resetAt(0x1000);
        std::vector<uint16_t> code = c.code;
        for (int i = 0; i < 8; ++i)
            code.push_back(0x4E71);
        program(0x1000, code);
        for (uint32_t a = 0x1F00; a < 0x2100; a += 2)
            poke16(a, static_cast<uint16_t>(a * 0x9E37));
        poke32(0x2000, 0x1040); // a return address for RTS
        program(0x1040, {0x4E71, 0x4E71, 0x4E71, 0x4E71});
        cpu.a[0] = c.a0;
        cpu.a[1] = c.a1;
        cpu.d[0] = c.d0;
        cpu.d[1] = 0x11111111;
        cpu.d[2] = 0x22222222;
        if (c.a7)
            cpu.a[7] = c.a7;
        if (general) {
            // Every instruction to the hooks, which run it through the plain
            // table: its general handler.
            const InstructionObserver all{};
            cpuSetInstructionObserver(&all);
        }
        run(c.cycles);
        cpuSetInstructionObserver(nullptr);
        RunOutcome o = captureOutcome(*this);
        o.registers.push_back(static_cast<uint32_t>(cpu.lastInstructionCycles));
        o.registers.push_back(static_cast<uint32_t>(cpu.pairingCredit));
        return o;
    }
};

TEST_F(FastPath, EndsAsTheGeneralHandlerAloneEndsIt) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const RunOutcome fast = runCase(c, false);
        const RunOutcome general = runCase(c, true);
        expectSameOutcome(fast, general);
    }
}

// A read-modify-write whose read and write lists both map the operand onto
// host memory, but onto different memory (from 0x2000 on, the read lists
// take a record of other memory, the largest they have): it reads where the
// read list says and writes where the write list says, on its fast path as
// in its general handler. Below 0x2000 both lists map RAM alike.
TEST_F(FastPath, AReadModifyWriteMappedApartReadsOneAndWritesTheOther) {
    struct Form {
        const char* name;
        uint16_t op;
        uint32_t address;
        bool isLong;
        uint32_t read; // what the read list shows there (the word or the long)
        uint32_t written;
    };
    const Form forms[] = {
        {"ADD.W D1,(A0)", 0xD350, 0x2000, false, 0x1234, 0x2345},
        {"NOT.B (A0)", 0x4610, 0x2001, false, 0x0034, 0x00CB},
        {"ADDQ.L #1,(A0)", 0x5290, 0x2FFC, true, 0x00010001, 0x00010002},
        {"ADD.W D1,(A0) below the shadowing record", 0xD350, 0x1F00, false, 0x1234, 0x2345},
    };
    for (const Form& f : forms) {
        for (const bool general : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (general ? ", general handler" : ", fast path"));
            SetUp();
            std::vector<uint8_t> shadow(kRamSize - 0x2000 + kGuardBytes, 0);
            const DataRegion shadowRec{0x2000, kRamSize - 1, nullptr, shadow.data()};
            readByte.insert(readByte.begin(), shadowRec);
            readWord.insert(readWord.begin(), shadowRec);
            userReadWord = readWord;
            install();
            resetAt(0x1000);
            program(0x1000, {f.op, 0x4E71, 0x4E71, 0x4E71});
            const uint32_t aligned = f.address & ~1u;
            const bool shadowed = aligned >= 0x2000;
            const auto shadowWord = [&](uint32_t a) {
                uint16_t w;
                std::memcpy(&w, &shadow[a - 0x2000], 2);
                return uint32_t{w};
            };
            const auto putShadowWord = [&](uint32_t a, uint32_t v) {
                const uint16_t w = static_cast<uint16_t>(v);
                std::memcpy(&shadow[a - 0x2000], &w, 2);
            };
            if (shadowed) {
                putShadowWord(aligned, f.isLong ? f.read >> 16 : f.read);
                if (f.isLong)
                    putShadowWord(aligned + 2, f.read);
                poke32(aligned, 0xEEEEEEEE);
            } else {
                poke16(aligned, static_cast<uint16_t>(f.read));
            }
            cpu.a[0] = f.address;
            cpu.d[1] = 0x11111111;
            if (general) {
                const InstructionObserver all{};
                cpuSetInstructionObserver(&all);
            }
            run(0);
            cpuSetInstructionObserver(nullptr);
            const uint32_t written = f.isLong ? peek32(aligned) : peek16(aligned);
            // A byte leaves the other half of the word as it was.
            EXPECT_EQ(f.op == 0x4610 ? written & 0xFF : written, f.written);
            if (shadowed) { // the record the reads come from is untouched
                EXPECT_EQ(f.isLong ? shadowWord(aligned) << 16 | shadowWord(aligned + 2) : shadowWord(aligned),
                          f.read);
            }
        }
    }
}

} // namespace
} // namespace korvo::test
