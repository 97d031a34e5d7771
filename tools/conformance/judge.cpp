#include "tools/conformance/judge.h"

#include "tools/conformance/expectation.h"

namespace korvo::conformance {

namespace {

// Differences of tests whose reference takes an address error, which are
// compared on the frame alone: the frame items each one excuses.
struct FrameDifference {
    ExpectedDifference difference;
    uint32_t items;
};

constexpr const char* kOddTarget =
    "A jump, call or return to an odd address raises no address error: the PC takes it and runs on.";
constexpr const char* kOddBranch = "A branch to an odd address raises no address error: the PC takes it and runs on.";
constexpr const char* kLongMoveFlags =
    "A MOVE.L whose write takes an address error has set N and Z from the whole value, V and C clear.";
constexpr const char* kLongWriteHighFirst = "A long write to -(An) writes its high word first, so it faults at An - 4.";
constexpr const char* kFrameOpcode = "An address error frame holds the instruction's own opcode.";
constexpr const char* kMovemLongDown =
    "MOVEM.L to -(An) at an odd address reports the address of the long, not that of its low word.";
constexpr const char* kAddxLongFault = "ADDX.L and SUBX.L -(Ay),-(Ax) read a long at its address in one access, so "
                                       "a fault names that address, not the one 2 above.";

constexpr uint32_t kNoAddressError = kItemVector | kItemFrameSr | kItemFrameIr | kItemFrameAccess;

const FrameDifference kFrameDifferences[] = {
    {{0xFFC0, 0x4EC0, "JMP", kOddTarget, nullptr}, kNoAddressError},
    {{0xFFC0, 0x4E80, "JSR", kOddTarget, nullptr}, kNoAddressError},
    {{0xFFFF, 0x4E75, "RTS", kOddTarget, nullptr}, kNoAddressError},
    {{0xFFFF, 0x4E77, "RTR", kOddTarget, nullptr}, kNoAddressError},
    {{0xFFFF, 0x4E73, "RTE", kOddTarget, nullptr}, kNoAddressError},
    {{0xF000, 0x6000, "BRA, BSR, Bcc", kOddBranch, nullptr}, kNoAddressError},
    {{0xF0F8, 0x50C8, "DBcc", kOddBranch, nullptr}, kNoAddressError},
    {{0xF180, 0x2080, "MOVE.L to (An), (An)+", kLongMoveFlags, nullptr}, kItemFrameSr},
    {{0xF1C0, 0x2140, "MOVE.L to d16(An)", kLongMoveFlags, nullptr}, kItemFrameSr},
    {{0xF180, 0x2180, "MOVE.L to d8(An,Xn), abs", kLongMoveFlags, nullptr}, kItemFrameSr},
    {{0xF1C0, 0x2100, "MOVE.L to -(An)", kLongWriteHighFirst, nullptr}, kItemFrameAccess},
    {{0xF1C0, 0x3100, "MOVE.W to -(An)", kFrameOpcode, nullptr}, kItemFrameIr},
    {{0xB1F8, 0x9188, "SUBX.L, ADDX.L -(Ay),-(Ax)", kAddxLongFault, nullptr}, kItemFrameAccess},
    {{0xFFF8, 0x48E0, "MOVEM.L to -(An)", kMovemLongDown, nullptr}, kItemFrameAccess},
};

Judgement judgeAddressError(const VectorTest& t, const Outcome& o, bool explain) {
    Judgement j;
    j.comparison = compareAddressErrorFrame(t, o, explain);
    if (!j.comparison.items) {
        j.verdict = Verdict::kAddressError;
        return j;
    }
    uint32_t excused = 0;
    for (const FrameDifference& d : kFrameDifferences)
        if ((t.opcode() & d.difference.mask) == d.difference.value && (j.comparison.items & d.items)) {
            excused |= d.items;
            j.differences.push_back(&d.difference);
        }
    j.verdict = (j.comparison.items & ~excused) ? Verdict::kFailed : Verdict::kExpected;
    return j;
}

} // namespace

Judgement judge(const VectorTest& t, const Outcome& o, bool explain) {
    if (t.takesAddressError())
        return judgeAddressError(t, o, explain);
    Judgement j;
    const Expectation reference = referenceExpectation(t);
    j.comparison = compareWith(reference, o, false);
    if (!j.comparison.items) {
        j.verdict = Verdict::kPassed;
        return j;
    }
    // The differences write the core's values over the reference's; one
    // that changes nothing is not needed by this test.
    Expectation e = reference;
    for (const ExpectedDifference& d : expectedDifferences()) {
        if (!covers(d, t))
            continue;
        const Expectation before = e;
        d.expect(t, e);
        if (!(e == before))
            j.differences.push_back(&d);
    }
    j.comparison = compareWith(e, o, explain);
    if (!j.comparison.items && !j.differences.empty()) {
        j.verdict = Verdict::kExpected;
        return j;
    }
    j.verdict = Verdict::kFailed;
    if (explain)
        for (const ExpectedDifference* d : j.differences)
            j.comparison.lines.push_back(std::string("(expected difference applied: ") + d->forms + ")");
    return j;
}

} // namespace korvo::conformance
