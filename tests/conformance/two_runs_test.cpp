// The harness's two runs of a test: on the general handlers and on plain
// RAM, ending alike, the second one staying on the fast paths where the
// core can keep it there, and the general run's reads noted in order.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "tools/conformance/harness.h"
#include "tools/conformance/judge.h"
#include "tools/conformance/vector_file.h"

namespace kc = korvo::conformance;

namespace {

constexpr uint32_t kPc = 0x2000; // the opcode's address

struct Access {
    uint8_t kind;
    uint32_t address;
    uint16_t data;
};

// A supervisor-mode test of one instruction at kPc with its reference's
// final state and bus accesses (each 4 cycles, supervisor data space;
// the prefetch of the next word after them).
kc::VectorTest makeTest(std::initializer_list<uint16_t> words, uint32_t a0, uint32_t d0, uint32_t finalD0,
                        std::initializer_list<kc::MemoryWord> initial, std::initializer_list<kc::MemoryWord> final,
                        std::initializer_list<Access> accesses, uint32_t finalSr, uint32_t cycles) {
    kc::VectorTest t{};
    t.name = "a test";
    t.initial.sr = 0x2700;
    t.initial.ssp = 0x8000;
    t.initial.pc = kPc + 4;
    t.initial.a[0] = a0;
    t.initial.d[0] = d0;
    t.initial.prefetch[0] = *words.begin();
    uint32_t at = kPc;
    for (const uint16_t w : words) {
        t.initial.memory.push_back({at, w});
        at += 2;
    }
    t.initial.memory.insert(t.initial.memory.end(), initial);
    t.final = t.initial;
    t.final.sr = finalSr;
    t.final.d[0] = finalD0;
    t.final.pc = at + 4;
    for (const kc::MemoryWord& w : final) {
        bool listed = false;
        for (kc::MemoryWord& m : t.final.memory)
            if (m.address == w.address) {
                m.value = w.value;
                listed = true;
            }
        if (!listed)
            t.final.memory.push_back(w);
    }
    for (const Access& x : accesses)
        t.transactions.push_back({x.kind, 4, 5, x.address, x.data, 1, 1});
    t.transactions.push_back({kc::kRead, 4, 6, at + 2, 0, 1, 1});
    t.cycles = cycles;
    return t;
}

struct Case {
    const char* name;
    kc::VectorTest test;
    bool fastThroughout;
    std::vector<kc::BusRead> reads; // times not compared
};

TEST(TwoRuns, EndAlikeAndSayWhetherTheFastPathHeldTheInstruction) {
    kc::harnessInit();
    const Case cases[] = {
        {"MOVE.L D0,(A0) into RAM", makeTest({0x2080}, 0x3000, 0x12345678, 0x12345678, {}, {{0x3000, 0x1234}, {0x3002, 0x5678}},
                                              {{kc::kWrite, 0x3000, 0x1234}, {kc::kWrite, 0x3002, 0x5678}}, 0x2700, 12),
         true, {}},
        // The bus sees 0x3000; the fast range holds 24-bit addresses only.
        {"MOVE.L D0,(A0) with a top byte in A0",
         makeTest({0x2080}, 0x7F003000, 0x12345678, 0x12345678, {}, {{0x3000, 0x1234}, {0x3002, 0x5678}},
                  {{kc::kWrite, 0x3000, 0x1234}, {kc::kWrite, 0x3002, 0x5678}}, 0x2700, 12),
         false, {}},
        {"CLR.W (A0) reads before it writes",
         makeTest({0x4250}, 0x3000, 0, 0, {{0x3000, 0xBEEF}}, {{0x3000, 0}},
                  {{kc::kRead, 0x3000, 0xBEEF}, {kc::kWrite, 0x3000, 0}}, 0x2704, 12),
         true, {{0x3000, 2, 0}}},
        {"MOVE.L (A0),D0 reads its long as two words",
         makeTest({0x2010}, 0x3000, 0, 0x80010002, {{0x3000, 0x8001}, {0x3002, 0x0002}}, {},
                  {{kc::kRead, 0x3000, 0x8001}, {kc::kRead, 0x3002, 0x0002}}, 0x2708, 12),
         true, {{0x3000, 2, 0}, {0x3002, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kc::Outcome o = kc::runTest(c.test);
        EXPECT_TRUE(o.pathDifferences.empty()) << o.pathDifferences.front();
        EXPECT_EQ(o.fastThroughout, c.fastThroughout);
        ASSERT_EQ(o.reads.size(), c.reads.size());
        for (size_t i = 0; i < c.reads.size(); ++i) {
            EXPECT_EQ(o.reads[i].address, c.reads[i].address);
            EXPECT_EQ(o.reads[i].size, c.reads[i].size);
        }
        const kc::Judgement j = kc::judge(c.test, o, true);
        EXPECT_EQ(j.verdict, kc::Verdict::kPassed) << (j.comparison.lines.empty() ? "" : j.comparison.lines[0]);
        EXPECT_EQ(j.readsCompared, c.reads.size());
        kc::harnessClean(c.test);
    }
    EXPECT_EQ(kc::fastMemoryStray(), -1);
}

} // namespace
