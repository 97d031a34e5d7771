// The runner's model of what the core does after an address error, on the
// cases whose outcome the core's rules spell out: the run-on of lines 0-3
// and B-E (the failed read's value, the second frame of a read-modify-write,
// the cycles), the stop of lines 4-7 and the end of lines 8 and 9.
#include <gtest/gtest.h>

#include <initializer_list>

#include "tools/conformance/expectation.h"
#include "tools/conformance/fault_model.h"

namespace kc = korvo::conformance;

namespace {

constexpr uint32_t kPc = 0x2000;      // the opcode's address
constexpr uint32_t kSsp = 0x8000;
constexpr uint32_t kHandler = 0x3000; // vector 3

// A supervisor-mode test of one instruction: its words at kPc, the
// registers given, the address-error vector listed.
struct TestBuilder {
    kc::VectorTest t{};

    explicit TestBuilder(std::initializer_list<uint16_t> words) {
        t.initial.sr = 0x2700;
        t.initial.ssp = kSsp;
        t.initial.usp = 0x9000;
        t.initial.pc = kPc + 4;
        uint32_t at = kPc;
        for (uint16_t w : words) {
            t.initial.memory.push_back({at, w});
            at += 2;
        }
        t.initial.prefetch[0] = *words.begin();
        t.initial.prefetch[1] = words.size() > 1 ? *(words.begin() + 1) : 0;
        t.initial.memory.push_back({12, static_cast<uint16_t>(kHandler >> 16)});
        t.initial.memory.push_back({14, static_cast<uint16_t>(kHandler)});
    }
    TestBuilder& d(int r, uint32_t v) { t.initial.d[r] = v; return *this; }
    TestBuilder& a(int r, uint32_t v) { t.initial.a[r] = v; return *this; }
    TestBuilder& sr(uint32_t v) { t.initial.sr = v; return *this; }
    TestBuilder& word(uint32_t address, uint16_t v) { t.initial.memory.push_back({address, v}); return *this; }
};

void expectFrame(const kc::StackedFrame& f, uint32_t base, uint32_t access, uint16_t op, uint16_t sr, uint32_t pc) {
    EXPECT_EQ(f.base, base);
    EXPECT_EQ(f.status, (op & 0xFFE0) | 5);
    EXPECT_EQ(f.access, access);
    EXPECT_EQ(f.ir, op);
    EXPECT_EQ(f.sr, sr);
    EXPECT_EQ(f.pc, pc);
}

TEST(FaultModel, ReadModifyWriteAtAnOddAddressTakesTwoFramesAndRunsOn) {
    // EOR.W D0,(A0)+ with A0 odd: the read's frame, then the write's below
    // it with the handler as its PC and the flags of D0 ^ the status word.
    const auto t = TestBuilder({0xB158}).a(0, 0x1001).d(0, 0x0000B145).sr(0x2700).t;
    const kc::FaultRun run = kc::modelAddressError(t);
    ASSERT_TRUE(run.unknown.empty()) << run.unknown;
    ASSERT_EQ(run.frames.size(), 2u);
    expectFrame(run.frames[0], kSsp - 14, 0x1001, 0xB158, 0x2700, kPc + 2);
    // 0xB145 ^ 0xB145 = 0: Z set.
    expectFrame(run.frames[1], kSsp - 28, 0x1001, 0xB158, 0x2704, kHandler);
    EXPECT_EQ(run.a[0], 0x1001u);
    EXPECT_EQ(run.ssp, kSsp - 28);
    EXPECT_TRUE(run.stores.empty());
    EXPECT_EQ(run.charge, 8 + 56 + 56 + 4);
    EXPECT_EQ(run.nominal, kc::kCountBefore);
}

TEST(FaultModel, MultiplyFromAnOddAddressMultipliesTheStatusWord) {
    // MULU.W (A0)+,D0 with A0 odd: the datum is 0xC0C5 (six 1 bits), and
    // the instruction costs 56 for the exception and 56 for the multiply.
    const auto t = TestBuilder({0xC0D8}).a(0, 0x1001).d(0, 0x00020003).t;
    const kc::FaultRun run = kc::modelAddressError(t);
    ASSERT_TRUE(run.unknown.empty()) << run.unknown;
    EXPECT_EQ(run.d[0], 3u * 0xC0C5u);
    EXPECT_EQ(run.a[0], 0x1001u);
    EXPECT_EQ(run.charge, 112);
    EXPECT_EQ(run.nominal, 0);
}

TEST(FaultModel, MoveFromAnOddLongLoadsTheStatusWord) {
    // MOVE.L (A1)+,D1 with A1 odd: D1 = 0x2205, N and Z clear, A1 kept,
    // 68 cycles, the PC after the opcode stacked.
    const auto t = TestBuilder({0x2219}).a(1, 0x1001).d(1, 0xFFFFFFFF).sr(0x270C).t;
    const kc::FaultRun run = kc::modelAddressError(t);
    ASSERT_TRUE(run.unknown.empty()) << run.unknown;
    EXPECT_EQ(run.d[1], 0x2205u);
    EXPECT_EQ(run.a[1], 0x1001u);
    EXPECT_EQ(run.sr & 0x1F, 0u);
    expectFrame(run.frames[0], kSsp - 14, 0x1001, 0x2219, 0x270C, kPc + 2);
    EXPECT_EQ(run.charge, 68);
    EXPECT_EQ(run.nominal, 12);
}

TEST(FaultModel, MoveBetweenOddAddressesTakesAFrameForEach) {
    const auto t = TestBuilder({0x2090}).a(0, 0x1001).t; // MOVE.L (A0),(A0)
    const kc::FaultRun run = kc::modelAddressError(t);
    ASSERT_TRUE(run.unknown.empty()) << run.unknown;
    ASSERT_EQ(run.frames.size(), 2u);
    EXPECT_EQ(run.charge, 20 + 112);
}

TEST(FaultModel, MoveFromAnOddSourceStoresTheStatusWordAtAnEvenDestination) {
    // MOVE.W (A0),(A1) with A0 odd and A1 even: the write still happens.
    const auto t = TestBuilder({0x3290}).a(0, 0x1001).a(1, 0x4000).t;
    const kc::FaultRun run = kc::modelAddressError(t);
    ASSERT_TRUE(run.unknown.empty()) << run.unknown;
    ASSERT_EQ(run.stores.size(), 1u);
    EXPECT_EQ(run.stores[0].address, 0x4000u);
    EXPECT_EQ(run.stores[0].value, 0x3285u);
}

TEST(FaultModel, LinesFourToSevenDoNoFurtherDataWork) {
    // NEG.W -(A0) with A0 odd: A0 not lowered, the flags kept, 56 + 14
    // rounded up.
    const auto t = TestBuilder({0x4460}).a(0, 0x1003).sr(0x2715).t;
    const kc::FaultRun run = kc::modelAddressError(t);
    ASSERT_TRUE(run.unknown.empty()) << run.unknown;
    EXPECT_EQ(run.a[0], 0x1003u);
    EXPECT_EQ(run.sr, 0x2715u);
    expectFrame(run.frames[0], kSsp - 14, 0x1001, 0x4460, 0x2715, kPc + 2);
    EXPECT_EQ(run.charge, 56 + 16);
    EXPECT_EQ(run.nominal, 14);
}

TEST(FaultModel, MovemLongToPredecrementFaultsAtTheLongsAddress) {
    // MOVEM.L D0-D1,-(A0) with A0 odd: the frame names A0 - 4, nothing is
    // stored, A0 is kept, and every listed register is charged.
    const auto t = TestBuilder({0x48E0, 0xC000}).a(0, 0x1001).t;
    const kc::FaultRun run = kc::modelAddressError(t);
    ASSERT_TRUE(run.unknown.empty()) << run.unknown;
    EXPECT_EQ(run.frames[0].access, 0x1001u - 4);
    EXPECT_EQ(run.frames[0].pc, kPc + 4);
    EXPECT_EQ(run.a[0], 0x1001u);
    EXPECT_TRUE(run.stores.empty());
    EXPECT_EQ(run.charge, 8 + 16 + 56);
    EXPECT_EQ(run.nominal, 8);
}

TEST(FaultModel, LinesEightAndNineEndAtTheFault) {
    // SUB.W -(A0),D0 with A0 odd: 8 + 56, A0 lowered; DIVU (A0)+,D0: A0
    // kept, nothing charged but the exception, the count left alone.
    const auto sub = TestBuilder({0x9060}).a(0, 0x1003).d(0, 5).t;
    const kc::FaultRun run = kc::modelAddressError(sub);
    ASSERT_TRUE(run.unknown.empty()) << run.unknown;
    EXPECT_EQ(run.a[0], 0x1001u);
    EXPECT_EQ(run.d[0], 5u);
    EXPECT_EQ(run.charge, 8 + 56);
    EXPECT_EQ(run.nominal, kc::kCountBefore);

    const auto divu = TestBuilder({0x80D8}).a(0, 0x1001).t;
    const kc::FaultRun d = kc::modelAddressError(divu);
    ASSERT_TRUE(d.unknown.empty()) << d.unknown;
    EXPECT_EQ(d.a[0], 0x1001u);
    EXPECT_EQ(d.charge, 56);
}

TEST(FaultModel, ASubtractionWithExtendStepsBothRegistersWhenTheDestinationFaults) {
    // SUBX.W -(A1),-(A0) with A1 even and A0 odd: both lowered.
    const auto t = TestBuilder({0x9149}).a(1, 0x2002).a(0, 0x1003).word(0x2000, 0x1234).t;
    const kc::FaultRun run = kc::modelAddressError(t);
    ASSERT_TRUE(run.unknown.empty()) << run.unknown;
    EXPECT_EQ(run.a[1], 0x2000u);
    EXPECT_EQ(run.a[0], 0x1001u);
    EXPECT_EQ(run.frames[0].access, 0x1001u);
    EXPECT_EQ(run.charge, 56);
}

TEST(FaultModel, AUserModeFaultLeavesTheUserStackAndStacksOnTheSupervisorStack) {
    // CMP.W (A7)+,D0 in user mode with an odd USP: the step is dropped for
    // the odd address; the frame lies on the supervisor stack.
    const auto t = TestBuilder({0xB05F}).sr(0x0000).t;
    auto test = t;
    test.initial.usp = 0x5001;
    const kc::FaultRun run = kc::modelAddressError(test);
    ASSERT_TRUE(run.unknown.empty()) << run.unknown;
    EXPECT_EQ(run.usp, 0x5001u);
    EXPECT_EQ(run.ssp, kSsp - 14);
    EXPECT_EQ(run.sr & 0x2000, 0x2000u);
    EXPECT_EQ(run.frames[0].sr, 0x0000);
}

TEST(FaultModel, ACallWithAnOddStackPointerStacksItsTargetAndPushesNothing) {
    // JSR (A0) and BSR.S with an odd A7: the PC moved before the push, so
    // the frame holds the target; A7 stays at the frame, nothing is pushed.
    const auto jsr = TestBuilder({0x4E90}).a(0, 0x4000).t;
    auto test = jsr;
    // In user mode, so that the frame goes to the even supervisor stack.
    test.initial.sr = 0x0000;
    test.initial.usp = 0x5001;
    const kc::FaultRun run = kc::modelAddressError(test);
    ASSERT_TRUE(run.unknown.empty()) << run.unknown;
    EXPECT_EQ(run.frames[0].access, 0x5001u - 4);
    EXPECT_EQ(run.frames[0].pc, 0x4000u);
    EXPECT_EQ(run.usp, 0x5001u);
    EXPECT_TRUE(run.stores.empty());
    EXPECT_EQ(run.charge, 56 + 16);

    auto bsr = TestBuilder({0x6110}).sr(0x0000).t; // BSR.S *+18
    bsr.initial.usp = 0x5001;
    const kc::FaultRun b = kc::modelAddressError(bsr);
    ASSERT_TRUE(b.unknown.empty()) << b.unknown;
    EXPECT_EQ(b.frames[0].pc, kPc + 2 + 0x10);
    EXPECT_EQ(b.charge, 56 + 20);
}

TEST(FaultModel, AReturnWithAnOddStackPointerLoadsNoPc) {
    auto rts = TestBuilder({0x4E75}).sr(0x0000).t;
    rts.initial.usp = 0x5001;
    const kc::FaultRun run = kc::modelAddressError(rts);
    ASSERT_TRUE(run.unknown.empty()) << run.unknown;
    EXPECT_EQ(run.frames[0].access, 0x5001u);
    EXPECT_EQ(run.frames[0].pc, kPc + 2);
    EXPECT_EQ(run.usp, 0x5001u);
    EXPECT_EQ(run.charge, 56 + 16);
}

} // namespace
