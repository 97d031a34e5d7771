// Line 6 (BRA, BSR, Bcc) and the conditional families of line 5 (Scc,
// DBcc): targets, the sixteen conditions, cycles with the give-back of a
// taken short branch and the pairing credit, the capture, the fetch-region
// lookup and the displacement words that are never read.
#include <gtest/gtest.h>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include "cpu/core.h"
#include "tests/support/single_step.h"

namespace korvo::test {
namespace {

constexpr uint16_t kNop = 0x4E71;

class Branch : public SingleStep {};

TEST_F(Branch, FormsTargetsCyclesAndCredit) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t ccr;
        int lastIn;      // lastInstructionCycles left by the instruction before
        int creditIn;
        int32_t consumed; // from a start on the 4-cycle grid
        uint32_t pc;
        int lastOut;
        int creditOut;
        uint32_t pushed; // BSR: the return address, else 0
    } cases[] = {
        {"BRA.S ignores the count before it", {0x6010}, 0, 6, 4, 12, 0x1012, 10, 4, 0},
        {"BRA.S with displacement FF goes to the opcode + 1", {0x60FF}, 0, 0, 0, 12, 0x1001, 10, 0, 0},
        {"BRA.W spends the credit", {0x6000, 0x0100}, 0, 0, 4, 8, 0x1102, 10, 0, 0},
        {"BRA.W without credit", {0x6000, 0xFF00}, 0, 0, 0, 12, 0x0F02, 10, 0, 0},
        {"BRA.W with displacement 0 runs its own displacement word", {0x6000, 0x0000}, 0, 0, 0, 12, 0x1002, 10, 0, 0},
        {"BEQ.S taken after a count of 6 gives 2 back", {0x6704}, 0x04, 6, 4, 8, 0x1006, 10, 4, 0},
        {"BEQ.S taken after a count of 4", {0x6704}, 0x04, 4, 0, 12, 0x1006, 10, 0, 0},
        {"BEQ.S taken after a count of 10", {0x6704}, 0x04, 10, 0, 8, 0x1006, 10, 0, 0},
        {"BEQ.S taken after a count of 3 mod 4", {0x6704}, 0x04, 7, 0, 8, 0x1006, 10, 0, 0},
        {"BEQ.S taken after a count of 1 mod 4", {0x6704}, 0x04, 9, 0, 12, 0x1006, 10, 0, 0},
        {"BEQ.S not taken clears the credit", {0x6704}, 0x00, 6, 4, 8, 0x1002, 8, 0, 0},
        {"BNE.W taken spends the credit", {0x6600, 0x0010}, 0x00, 6, 4, 8, 0x1012, 10, 0, 0},
        {"BNE.W not taken skips its word and clears the credit", {0x6600, 0x0010}, 0x04, 6, 4, 12, 0x1004, 12, 0, 0},
        {"BSR.S keeps the credit", {0x6110}, 0, 6, 4, 20, 0x1012, 18, 4, 0x1002},
        {"BSR.S to the opcode + 1", {0x61FF}, 0, 0, 0, 20, 0x1001, 18, 0, 0x1002},
        {"BSR.W pushes the address after its word", {0x6100, 0x0200}, 0, 0, 4, 20, 0x1202, 18, 4, 0x1004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.words, c.ccr | 0x10);
        cpu.lastInstructionCycles = c.lastIn;
        cpu.pairingCredit = c.creditIn;
        cpu.a[7] = 0x8000;
        poke32(0x7FFC, 0xA5A5A5A5);
        for (int i = 0; i < 7; ++i)
            cpu.a[i] = cpu.d[i] = 0x11111111u * i;
        EXPECT_EQ(run(0), c.consumed);
        EXPECT_EQ(cpu.pc, c.pc);
        EXPECT_EQ(cpu.lastInstructionCycles, c.lastOut);
        EXPECT_EQ(cpu.pairingCredit, c.creditOut);
        EXPECT_EQ(cpu.sr, 0x2710u | c.ccr); // no flag changes, X included
        EXPECT_EQ(cpu.a[7], c.pushed ? 0x7FFCu : 0x8000u);
        EXPECT_EQ(peek32(0x7FFC), c.pushed ? c.pushed : 0xA5A5A5A5u);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(cpu.a[i], 0x11111111u * i);
            EXPECT_EQ(cpu.d[i], 0x11111111u * i);
        }
    }
}

// One row per CCR; the digits give, for the conditions T F HI LS CC CS NE EQ
// VC VS PL MI GE LT GT LE, whether each holds. X is never consulted.
TEST_F(Branch, TheSixteenConditionsInScccBccAndDbcc) {
    const struct {
        uint32_t ccr;
        const char* holds;
    } rows[] = {
        {0x00, "1010101010101010"}, {0x10, "1010101010101010"}, {0x04, "1001100110101001"},
        {0x0A, "1010101001011010"}, {0x09, "1001011010010101"}, {0x02, "1010101001100101"},
        {0x0E, "1001100101011001"}, {0x08, "1010101010010101"}, {0x01, "1001011010101010"},
    };
    for (const auto& row : rows) {
        for (unsigned cond = 0; cond < 16; ++cond) {
            SCOPED_TRACE(testing::Message() << "CCR " << std::hex << row.ccr << " condition " << cond);
            const bool holds = row.holds[cond] == '1';
            // Scc D3: the low byte only.
            start({static_cast<uint16_t>(0x50C3 | cond << 8)}, row.ccr);
            cpu.d[3] = 0x12345678;
            run(0);
            EXPECT_EQ(cpu.d[3], holds ? 0x123456FFu : 0x12345600u);
            EXPECT_EQ(cpu.sr & 0xFF, row.ccr);
            // DBcc D3: a condition that holds ends the loop at once.
            start({static_cast<uint16_t>(0x50CB | cond << 8), 0x0100}, row.ccr);
            cpu.d[3] = 0x12340005;
            run(0);
            EXPECT_EQ(cpu.pc, holds ? 0x1004u : 0x1102u);
            EXPECT_EQ(cpu.d[3], holds ? 0x12340005u : 0x12340004u);
            if (cond < 2)
                continue; // line 6 gives codes 0 and 1 to BRA and BSR
            start({static_cast<uint16_t>(0x6020 | cond << 8)}, row.ccr);
            run(0);
            EXPECT_EQ(cpu.pc, holds ? 0x1022u : 0x1002u);
            start({static_cast<uint16_t>(0x6000 | cond << 8), 0x0040}, row.ccr);
            run(0);
            EXPECT_EQ(cpu.pc, holds ? 0x1042u : 0x1004u);
            EXPECT_EQ(cpu.sr & 0xFF, row.ccr);
        }
    }
}

// Instruction pairs as they run: the count that one records decides what a
// taken short branch behind it gives back, and a credit of 4 outlives the
// instructions that keep it until a taken word branch spends it.
TEST_F(Branch, PairTimings) {
    struct Step {
        std::vector<uint16_t> words;
        int32_t consumed;
        int credit;   // after the step
        uint32_t gap; // bytes a taken short branch skips to reach the next step
    };
    struct Case {
        const char* name;
        int credit;
        std::vector<Step> steps;
    } cases[] = {
        {"ST D0 records 6: a taken BNE.S costs 8", 0, {{{0x50C0}, 8, 0, 0}, {{0x6602}, 8, 0, 2}}},
        {"SF D0 records 4: a taken BNE.S costs 12", 0, {{{0x51C0}, 4, 0, 0}, {{0x6602}, 12, 0, 2}}},
        {"SNE D0 that sets records 4: a taken BNE.S costs 12", 0, {{{0x56C0}, 8, 0, 0}, {{0x6602}, 12, 0, 2}}},
        {"BRA.S records 10: a taken Bcc.S behind it costs 8", 0, {{{0x6002}, 12, 0, 2}, {{0x6602}, 8, 0, 2}}},
        {"a credit survives BRA.S, BSR.S, ST D0, ST -(A0), a taken BNE.S; BRA.W spends it",
         4,
         {{{0x6002}, 12, 4, 2},
          {{0x6102}, 20, 4, 2},
          {{0x50C0}, 8, 4, 0},
          {{0x50E0}, 16, 4, 0},
          {{0x6602}, 8, 4, 2},
          {{0x6000, 0x0002}, 8, 0, 0},
          {{0x6000, 0x0002}, 12, 0, 0}}},
        {"a taken BNE.W spends the credit", 4, {{{0x6600, 0x0002}, 8, 0, 0}}},
        {"a looping DBF spends the credit", 4, {{{0x51C9, 0x0002}, 8, 0, 0}}},
        {"a not-taken BEQ.S clears the credit", 4, {{{0x6702}, 8, 0, 0}, {{0x6000, 0x0002}, 12, 0, 0}}},
        {"a not-taken BEQ.W clears the credit", 4, {{{0x6700, 0x0002}, 12, 0, 0}, {{0x6000, 0x0002}, 12, 0, 0}}},
        {"SF D0 clears the credit", 4, {{{0x51C0}, 4, 0, 0}}},
        {"ST (A0) clears the credit", 4, {{{0x50D0}, 12, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({});
        uint32_t at = 0x1000;
        for (const Step& st : c.steps)
            at = program(at, st.words) + st.gap;
        cpu.a[0] = 0x3000;
        cpu.a[7] = 0x8000;
        cpu.d[1] = 5;
        cpu.pairingCredit = c.credit;
        uint32_t expectPc = 0x1000;
        for (const Step& st : c.steps) {
            expectPc += 2 * static_cast<uint32_t>(st.words.size()) + st.gap;
            EXPECT_EQ(run(0), st.consumed);
            EXPECT_EQ(cpu.pairingCredit, st.credit);
            EXPECT_EQ(cpu.pc, expectPc); // every step goes on to the next
        }
    }
}

TEST_F(Branch, DbccCountsTheLowWordDown) {
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t ccr;
        uint32_t d1;
        uint32_t d1After;
        uint32_t pc;
        int32_t consumed;
        int last;
        int creditOut; // with a credit of 4 before
    } cases[] = {
        {"DBF at 0 runs out: 0xFFFF, high word kept", 0x51C9, 0, 0xABCD0000, 0xABCDFFFF, 0x1004, 16, 14, 4},
        {"DBF at 1 loops and leaves 0", 0x51C9, 0, 0xABCD0001, 0xABCD0000, 0x1012, 8, 10, 0},
        {"DBF at 0x8000 loops", 0x51C9, 0, 0x00008000, 0x00007FFF, 0x1012, 8, 10, 0},
        {"DBNE with Z clear ends at once", 0x56C9, 0x00, 0x00000003, 0x00000003, 0x1004, 12, 12, 0},
        {"DBNE with Z set counts", 0x56C9, 0x04, 0x00000003, 0x00000002, 0x1012, 8, 10, 0},
        {"DBT never counts", 0x50C9, 0x00, 0x00000000, 0x00000000, 0x1004, 12, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({c.opcode, 0x0010}, c.ccr);
        cpu.d[1] = c.d1;
        cpu.pairingCredit = 4;
        EXPECT_EQ(run(0), c.consumed);
        EXPECT_EQ(cpu.d[1], c.d1After);
        EXPECT_EQ(cpu.pc, c.pc);
        EXPECT_EQ(cpu.lastInstructionCycles, c.last);
        EXPECT_EQ(cpu.pairingCredit, c.creditOut);
        EXPECT_EQ(cpu.sr & 0xFF, c.ccr);
    }
}

TEST_F(Branch, SccOnMemory) {
    const FormCase cases[] = {
        {"ST (A0)", {0x50D0}, 0x3000, 12, 12, false, 0, 0x3000},
        {"ST (A0)+ steps 1", {0x50D8}, 0x3000, 12, 12, false, 0, 0x3001},
        {"ST (A7)+ steps 2", {0x50DF}, 0x8000, 12, 12, false, 7, 0x8002},
        {"ST -(A0) steps 1", {0x50E0}, 0x2FFF, 16, 14, true, 0, 0x2FFF},
        {"ST -(A7) steps 2", {0x50E7}, 0x7FFE, 16, 14, true, 7, 0x7FFE},
        {"ST d16(A0)", {0x50E8, 0xFFFE}, 0x2FFE, 16, 16, false, 0, 0x3000},
        {"ST d8(A0,D1.W)", {0x50F0, 0x1002}, 0x3004, 20, 18, true, 0, 0x3000},
        {"ST abs.W", {0x50F8, 0x4000}, 0x4000, 16, 16, false, 0, 0x3000},
        {"ST abs.L", {0x50F9, 0x0000, 0x5000}, 0x5000, 20, 20, false, 0, 0x3000},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        runFormCase(c, 0);
        EXPECT_EQ(peek8(c.address), 0xFF);
    }
}

TEST_F(Branch, SccReadsBeforeItWritesBothAtTheStartTime) {
    for (uint16_t op : {0x50D0, 0x51D0}) { // ST (A0), SF (A0)
        SCOPED_TRACE(op);
        start({op});
        cpu.a[0] = 0xFF8001;
        ioValue = 0x5A;
        run(0);
        ASSERT_EQ(accesses.size(), 2u);
        EXPECT_EQ(accesses[0].kind, 'r');
        EXPECT_EQ(accesses[0].size, 1);
        EXPECT_EQ(accesses[0].address, 0xFF8001u);
        EXPECT_EQ(accesses[0].time, 0);
        EXPECT_EQ(accesses[1].kind, 'w');
        EXPECT_EQ(accesses[1].value, op == 0x50D0 ? 0xFFu : 0x00u);
        EXPECT_EQ(accesses[1].time, 0);
        EXPECT_EQ(accesses[1].ioMarker, kIoMarkerSet);
    }
}

TEST_F(Branch, SccFaultStopsItsDataWork) {
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t a0;
        bool busErrorOnRead;
        size_t accessCount;
        int32_t consumed;
    } cases[] = {
        {"a write that no region takes: (A0)+ keeps A0", 0x50D8, 0x500000, false, 0, 56 + 12},
        {"-(A0) keeps A0", 0x50E0, 0x500001, false, 0, 56 + 16},
        {"a bus error asked for by the read: no write, (A0)+ keeps A0", 0x50D8, 0xFF8000, true, 1, 56 + 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({c.opcode});
        cpu.a[0] = c.a0;
        if (c.busErrorOnRead)
            onAccess = [](const Access&) { cpuRequestBusError(); };
        EXPECT_EQ(run(0), c.consumed);
        EXPECT_EQ(accesses.size(), c.accessCount);
        EXPECT_EQ(cpu.a[0], c.a0);
        EXPECT_EQ(cpu.pc, vectorHandler(2));
        EXPECT_EQ(cpu.a[7], kSsp - 14);
        EXPECT_EQ(peek32(kSsp - 4), 0x1002u);
    }
}

TEST_F(Branch, BsrReadsItsWordFromMemoryTheOthersFromTheCapture) {
    // MOVE.B D1,(A0) at 0x1000 writes the low byte of the next instruction's
    // displacement word (0x1005): 0x0010 becomes 0x0030.
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t target;
    } cases[] = {
        {"BRA.W takes the word as it was", 0x6000, 0x1014},
        {"taken BNE.W takes the word as it was", 0x6600, 0x1014},
        {"looping DBF takes the word as it was", 0x51C8, 0x1014},
        {"BSR.W reads the new word", 0x6100, 0x1034},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({0x1081, c.opcode, 0x0010});
        cpu.a[0] = 0x1005;
        cpu.d[0] = 5;
        cpu.d[1] = 0x30;
        cpu.a[7] = 0x8000;
        run(0);
        run(0);
        EXPECT_EQ(peek16(0x1004), 0x0030);
        EXPECT_EQ(cpu.pc, c.target);
    }
}

TEST_F(Branch, BsrPushFaultLeavesTheFrame) {
    // BSR.S +0x10 in user mode with an odd stack, and with one where no write goes.
    struct Case {
        const char* name;
        uint32_t usp;
        int vector;
    } cases[] = {
        {"odd user stack", 0x8001, 3},
        {"unmapped user stack", 0x600000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh({0x6110}, 0x0000);
        cpu.a[7] = c.usp;
        EXPECT_EQ(run(0), 56 + 20);
        EXPECT_EQ(cpu.lastInstructionCycles, 18);
        EXPECT_EQ(cpu.pc, vectorHandler(c.vector));
        EXPECT_EQ(cpu.ASP, c.usp); // not lowered
        EXPECT_EQ(cpu.a[7], kSsp - 14);
        EXPECT_EQ(peek32(kSsp - 4), 0x1012u); // the target is the stacked PC
        if (c.vector == 3) {
            EXPECT_EQ(peek32(kSsp - 12), c.usp - 4);
        }
    }
}

// A fetch record that ends at 0x7FFF, and a second one from 0x8000 on
// another host block.
class BranchRegions : public Branch {
protected:
    std::vector<uint8_t> other;
    void twoRecords(bool withSecond) {
        other.assign(0x100 + kGuardBytes, 0xFF);
        fetch = {{0, 0x7FFF, reinterpret_cast<intptr_t>(ram.data())}};
        if (withSecond)
            fetch.push_back({0x8000, 0x80FF, reinterpret_cast<intptr_t>(other.data()) - 0x8000});
        fetch.push_back({kRegionEnd, kRegionEnd, 0});
        install();
    }
    void otherWord(uint32_t address, uint16_t w) { std::memcpy(&other[address - 0x8000], &w, 2); }
};

TEST_F(BranchRegions, ATargetOutsideTheCachedBoundsIsLookedUp) {
    const struct {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t ccr;
    } cases[] = {
        {"BRA.W", {0x6000, 0x6FFE}, 0},
        {"BEQ.W", {0x6700, 0x6FFE}, 0x04},
        {"DBF", {0x51C8, 0x6FFE}, 0},
        {"BSR.W", {0x6100, 0x6FFE}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.words, c.ccr);
        twoRecords(true);
        cpu.d[0] = 3;
        cpu.a[7] = 0x6000;
        program(0x8000, {kNop, kNop}); // RAM behind the first record's end: never fetched
        otherWord(0x8000, 0x6004);     // BRA.S +4
        run(0);
        EXPECT_EQ(cpu.pc, 0x8000u);
        run(0);
        EXPECT_EQ(cpu.pc, 0x8006u);
    }
}

TEST_F(BranchRegions, ATargetInNoFetchRecordIsABusErrorAtTheNextFetch) {
    start({0x6000, 0x6FFE, kNop});
    twoRecords(false);
    int result = 0;
    run(1000, &result); // cut after the branch
    EXPECT_EQ(result, kSliceDone);
    EXPECT_EQ(cpu.pc, 0x8000u);
    EXPECT_TRUE(cpu.busErrorRequest);
    run(0);
    EXPECT_EQ(cpu.pc, vectorHandler(2) + 2);
    EXPECT_EQ(peek32(kSsp - 4), 0x8000u);
}

TEST_F(BranchRegions, AnOddTargetRaisesNothingAndItsFetchStaysInHostMemory) {
    // BRA.W at 0x8000 to 0x80FF, the last byte of the second record: the word
    // fetched there takes its second byte from the guard bytes behind the block.
    start({});
    twoRecords(true);
    otherWord(0x8000, 0x6000);
    otherWord(0x8002, 0x00FD);
    cpu.pc = 0x8000;
    run(0);
    EXPECT_EQ(cpu.pc, 0x80FFu);
    EXPECT_EQ(cpu.a[7], kSsp); // no address error
    run(0);                    // 0xFFxx: a line-F opcode
    EXPECT_EQ(cpu.pc, vectorHandler(11));
    EXPECT_EQ(peek32(kSsp - 4), 0x80FFu);
}

// The displacement word of a word branch that does not branch lies on a page
// that cannot be read: reading it would end the test program.
TEST_F(Branch, AWordThatIsSkippedIsNeverRead) {
    const long page = sysconf(_SC_PAGESIZE);
    void* block = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    auto* bytes = static_cast<uint8_t*>(block);
    ASSERT_EQ(mprotect(bytes + page, page, PROT_NONE), 0);
    const struct {
        const char* name;
        uint16_t opcode;
        uint32_t ccr;
        uint32_t d0;
        int32_t consumed;
    } cases[] = {
        {"BEQ.W not taken", 0x6700, 0x00, 0, 12},
        {"DBNE whose condition holds", 0x56C8, 0x00, 5, 12},
        {"DBF that runs out", 0x51C8, 0x00, 0, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({}, c.ccr);
        const uint32_t base = 0x200000;
        fetch = {{base, base + static_cast<uint32_t>(2 * page) - 1, reinterpret_cast<intptr_t>(bytes) - base},
                 {kRegionEnd, kRegionEnd, 0}};
        install();
        const uint32_t at = base + static_cast<uint32_t>(page) - 2;
        std::memcpy(bytes + page - 2, &c.opcode, 2);
        cpu.pc = at;
        cpu.d[0] = c.d0;
        EXPECT_EQ(run(0), c.consumed);
        EXPECT_EQ(cpu.pc, at + 4);
    }
    munmap(block, 2 * page);
}


// With T set the trace exception follows each branch and stacks where it
// went: the target when taken, the next instruction when not.
TEST_F(Branch, ATracedBranchStacksWhereItWent) {
    const struct {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t ccr;
        uint32_t stacked;
    } cases[] = {
        {"BRA.S", {0x6010}, 0, 0x1012},
        {"BEQ.W not taken", {0x6700, 0x0100}, 0, 0x1004},
        {"DBF that loops", {0x51C8, 0x0100}, 0, 0x1102},
        {"BSR.S", {0x6120}, 0, 0x1022},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(c.words, 0xA700 | c.ccr);
        cpu.d[0] = 5;
        cpu.a[7] = 0x8000;
        run(1);
        EXPECT_EQ(cpu.pc, vectorHandler(9));
        EXPECT_EQ(peek16(cpu.a[7]), 0xA700 | c.ccr);
        EXPECT_EQ(peek32(cpu.a[7] + 2), c.stacked);
    }
}

} // namespace
} // namespace korvo::test
