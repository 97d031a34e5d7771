// The list of expected differences. An entry belongs here only when the
// system's own timing or behaviour rules make the form differ from the
// reference; it names the form by opcode pattern, never a test, says why in
// one sentence, and computes the value those rules give in the fields it
// names. Everything else the test is compared on stays the reference's.
//
// What needs no entry: rounding to the 4-cycle grid (the charge is compared
// with the reference count rounded up to a multiple of 4).
#include "tools/conformance/expected_differences.h"

#include <algorithm>
#include <bit>
#include <map>
#include <vector>

#include "tools/conformance/decimal.h"
#include "tools/conformance/expectation.h"
#include "tools/conformance/fault_model.h"
#include "tools/conformance/instruction_forms.h"

namespace korvo::conformance {

namespace {

constexpr const char* kTwoInternalSteps =
    "A MOVE whose source is -(An), d8(An,Xn) or d8(PC,Xn) and whose destination is d8(An,Xn) charges each "
    "of its two 2-cycle internal steps as a whole 4-cycle bus slot, so it takes 4 cycles more.";
constexpr const char* kAndiLongCount =
    "ANDI.L #data,Dn counts 14, the published count, where ORI.L, SUBI.L, ADDI.L and EORI.L count 16.";
constexpr const char* kBitOnRegister =
    "A bit operation on a data register counts the same whatever the bit number: 8 for the register form and "
    "12 for the immediate form, BCLR as BCHG and BSET.";
constexpr const char* kBtstImmediate = "BTST Dn,#data counts 4 plus the immediate operand's 4.";
constexpr const char* kSccTrueCount =
    "Scc Dn that sets the byte, other than ST, records 4 as its count although it is charged 6.";
constexpr const char* kLeaIndexCount = "LEA d8(An,Xn),An counts 16, where LEA d8(PC,Xn),An counts 12.";
constexpr const char* kClrLongCount = "CLR.L Dn counts 8, where NEG.L, NEGX.L and NOT.L Dn count 6.";
constexpr const char* kMovemBase =
    "MOVEM records its base count alone as its count, without its 4 or 8 cycles per register.";
constexpr const char* kChkTrapCount = "A CHK that traps counts 40 plus the bound's address time.";
constexpr const char* kTasCount = "TAS on memory counts 14 plus the address time.";
constexpr const char* kTrapvCount = "A TRAPV that traps counts 38, not 34.";
constexpr const char* kLongTwoSteps =
    "A long into a data register from -(An), d8(An,Xn) or d8(PC,Xn) charges each of its two internal steps "
    "as a whole bus slot, so it takes 4 cycles more.";
constexpr const char* kAddaIndexCount = "ADDA.L and SUBA.L d8(An,Xn),An count 22, and so take 24 cycles.";
constexpr const char* kMultiplyCount =
    "MULU and MULS record 0 as their count, so a taken short branch after them gives no cycles back.";
constexpr const char* kIntoOperandCount =
    "EOR, and OR, SUB, AND and ADD into a memory operand, leave the count of the instruction before them as the "
    "count a taken short branch after them looks at.";
constexpr const char* kDecimalClearsV = "ABCD, SBCD and NBCD always clear V, which the 68000 leaves undefined.";
constexpr const char* kDivisionCount =
    "DIVU and DIVS take a fixed time per source form: 133 (DIVU) or 150 (DIVS) plus the source's address time "
    "for a division, overflowed or not, and 38 plus it for a zero divisor.";
constexpr const char* kDivisionOverflow =
    "A division that overflows sets V and clears N, Z and C; the 68000 leaves N and Z undefined.";
constexpr const char* kDecimalAdjust =
    "SBCD on a byte that is not packed decimal gives what the core's decimal adjustment of the binary "
    "difference gives, result and flags, which is not always what the 68000 gives.";

constexpr const char* kMovemReadsNoMore =
    "MOVEM from memory reads the words of the listed registers and nothing more, where the 68000 reads one "
    "word past the last.";
constexpr const char* kStatusNotRead =
    "MOVE from SR to memory writes its destination without reading it first, where the 68000 reads it before "
    "the write.";
constexpr const char* kExtendedLongHighFirst =
    "ADDX.L and SUBX.L -(Ay),-(Ax) read each long high word first, where the 68000 reads its low word first.";

constexpr const char* kLongWriteHighFirst =
    "A long write to -(An) writes its high word first, so an odd An faults at An - 4, where the 68000 reports "
    "An - 2.";
constexpr const char* kFrameOpcode =
    "An address error frame holds the instruction's own opcode as its instruction word.";
constexpr const char* kLongMoveFlags =
    "A MOVE.L whose write takes an address error has set N and Z from the whole long and cleared V and C before "
    "the frame is stacked.";
constexpr const char* kAddxLongFault =
    "ADDX.L and SUBX.L -(Ay),-(Ax) read a long at its address in one access, so a fault names that address, "
    "not the one 2 above.";
constexpr const char* kMovemLongDown =
    "MOVEM.L to -(An) at an odd An faults at the first long's own address, An - 4, not at that of its low word.";
constexpr const char* kOddTarget =
    "A jump, call or return to an odd address raises no address error: the PC takes the odd address and the "
    "instruction completes (JSR pushes its return address, RTS, RTR and RTE pop their stack).";
constexpr const char* kOddBranch =
    "A branch to an odd address raises no address error: the PC takes the odd address and the instruction "
    "completes (BSR pushes its return address, DBcc decrements its counter).";

// ---- what the entries write ----

// The count the rules give, charged from the grid and rounded up to it.
void setCount(Expectation& e, int32_t n) {
    e.nominal = n;
    e.charge = onGrid(n);
}

void moreCycles4(const VectorTest&, Expectation& e) { e.charge += 4; }

template <int N>
void count(const VectorTest&, Expectation& e) {
    setCount(e, N);
}

template <int N>
void recordedCount(const VectorTest&, Expectation& e) {
    e.nominal = N;
}

void countBefore(const VectorTest&, Expectation& e) { e.nominal = kCountBefore; }

void clearV(const VectorTest&, Expectation& e) { e.sr &= ~0x02u; }

void chkTrapCount(const VectorTest& t, Expectation& e) { setCount(e, 40 + eaTime(sourceMode(t.opcode()), 2)); }

void tasCount(const VectorTest& t, Expectation& e) { setCount(e, 14 + eaTime(sourceMode(t.opcode()), 1)); }

void divisionCount(const VectorTest& t, Expectation& e) {
    const int ea = eaTime(sourceMode(t.opcode()), 2);
    if (tookException(t, 5))
        setCount(e, 38 + ea);
    else
        setCount(e, ((t.opcode() & 0x0100) ? 150 : 133) + ea);
}

void divisionOverflowFlags(const VectorTest&, Expectation& e) { e.sr = (e.sr & ~0x0Fu) | 0x02; }

// The base count of each MOVEM form: 8 to memory, 12 to registers, plus
// what its address takes beyond a plain (An).
void movemBase(const VectorTest& t, Expectation& e) {
    int extra = 0;
    switch (sourceMode(t.opcode())) {
    case Mode::Disp: case Mode::AbsW: case Mode::PcDisp: extra = 4; break;
    case Mode::Index: case Mode::PcIndex: extra = 6; break;
    case Mode::AbsL: extra = 8; break;
    default: break;
    }
    e.nominal = ((t.opcode() & 0x0400) ? 12 : 8) + extra;
}

// SBCD's operands: the low bytes of Dx and Dy, or the bytes below Ax and Ay
// after their predecrements (Ay first, so with x = y the destination lies
// below the source).
struct DecimalOperands {
    uint8_t d, s;
    bool memory;
    uint32_t destination; // the destination's address in the memory form
};

DecimalOperands sbcdOperands(const VectorTest& t) {
    const unsigned x = (t.opcode() >> 9) & 7, y = t.opcode() & 7;
    if (!(t.opcode() & 8))
        return {static_cast<uint8_t>(t.initial.d[x]), static_cast<uint8_t>(t.initial.d[y]), false, 0};
    uint32_t a[8];
    std::copy(t.initial.a, t.initial.a + 7, a);
    a[7] = initialA7(t);
    a[y] -= y == 7 ? 2 : 1;
    const uint32_t source = a[y];
    a[x] -= x == 7 ? 2 : 1;
    return {initialByte(t, a[x]), initialByte(t, source), true, a[x]};
}

bool notPackedDecimal(uint8_t b) { return (b & 0x0F) > 9 || (b & 0xF0) > 0x90; }

bool sbcdOperandNotPacked(const VectorTest& t) {
    const DecimalOperands o = sbcdOperands(t);
    return notPackedDecimal(o.d) || notPackedDecimal(o.s);
}

void sbcdAdjusted(const VectorTest& t, Expectation& e) {
    const DecimalOperands o = sbcdOperands(t);
    const DecimalResult r = decimalSubtract(o.d, o.s, t.initial.sr & 0x10);
    if (o.memory)
        e.setByte(o.destination, r.value);
    else {
        const unsigned x = (t.opcode() >> 9) & 7;
        e.d[x] = (e.d[x] & ~0xFFu) | r.value;
    }
    e.sr = decimalFlags(e.sr, r);
}

// The words of the listed registers from the operand's address on, one
// after the other (longs as two words), and no more.
void movemRegisterReads(const VectorTest& t, Expectation& e) {
    const uint16_t op = t.opcode();
    const uint32_t at = instructionAddress(t);
    const int size = (op & 0x40) ? 4 : 2;
    const uint32_t start = operandAddress(t, sourceMode(op), op & 7, size, at + 4);
    const int words = std::popcount(initialWord(t, at + 2)) * (size / 2);
    e.reads.clear();
    for (int k = 0; k < words; ++k)
        e.reads.push_back({(start + 2 * k) & 0xFFFFFF, 2, 0});
}

void noReads(const VectorTest&, Expectation& e) { e.reads.clear(); }

// Ay lowered by 4 and its long read, then Ax (lowered after Ay, so that
// with x = y the destination lies below the source), high words first.
void extendedLongReads(const VectorTest& t, Expectation& e) {
    const unsigned x = (t.opcode() >> 9) & 7, y = t.opcode() & 7;
    uint32_t a[8];
    std::copy(t.initial.a, t.initial.a + 7, a);
    a[7] = initialA7(t);
    a[y] -= 4;
    const uint32_t source = a[y];
    a[x] -= 4;
    e.reads.clear();
    for (const uint32_t address : {source, source + 2, a[x], a[x] + 2})
        e.reads.push_back({address & 0xFFFFFF, 2, 0});
}

// The frame the core stacks, where the rules make it differ from the
// 68000's: the access address, instruction word or SR of its first frame.
template <auto Field>
void frameField(const VectorTest& t, Expectation& e) {
    const FaultRun run = modelAddressError(t);
    if (!e.frames.empty() && !run.frames.empty())
        e.frames.front().*Field = run.frames.front().*Field;
}
constexpr auto frameAccess = frameField<&StackedFrame::access>;
constexpr auto frameInstructionWord = frameField<&StackedFrame::ir>;
constexpr auto frameSr = frameField<&StackedFrame::sr>;

// The state after a jump, branch or return to an odd address: the
// reference's with its frame taken back (the SR it stacked is the one the
// instruction left), the PC at the target, and what the instruction does
// that the 68000 does not get to: JSR's push, DBcc's counter.
void oddTargetState(const VectorTest& t, Expectation& e) {
    const OddTargetRun run = modelOddTarget(t);
    if (!run.unknown.empty())
        return;
    const uint32_t base = t.final.ssp & 0xFFFFFF;
    e.sr = e.word(base + 8);
    for (uint32_t k = 0; k < 14; k += 2) {
        e.setWord(base + k, initialWord(t, base + k));
        e.unwrite(base + k);
    }
    e.ssp += 14;
    e.pc = run.target + 4;
    if (run.pushes) {
        uint32_t& sp = e.a7();
        sp -= 4;
        e.setLong(sp, run.returnAddress);
        e.write(sp, 4);
    }
    if (run.counterRegister >= 0) {
        uint32_t& dn = e.d[run.counterRegister];
        dn = (dn & 0xFFFF0000u) | ((dn - 1) & 0xFFFF);
    }
    e.charge = run.charge;
    e.nominal = run.nominal;
}

// ---- when they apply ----

// MOVEM proper: EXT shares its opcode pattern with the data register mode.
bool movem(const VectorTest& t) { return ((t.opcode() >> 3) & 7) >= 2; }
// A memory operand, not the register forms (ABCD, SBCD, ADDX, SUBX, CMPM,
// EXG) that share the opcode patterns of the forms into an operand.
bool intoMemory(const VectorTest& t) { return ((t.opcode() >> 3) & 7) >= 2; }
// TAS on an alterable memory byte (4AFB and 4AFC are no TAS).
// EOR to any operand but An, which is CMPM.
bool eorForm(const VectorTest& t) { return ((t.opcode() >> 3) & 7) != 1; }
bool tasOnMemory(const VectorTest& t) {
    const Mode m = sourceMode(t.opcode());
    return isMemory(m) && m != Mode::PcDisp && m != Mode::PcIndex;
}
bool toMemory(const VectorTest& t) { return isMemory(sourceMode(t.opcode())); }
bool divisionOverflowed(const VectorTest& t) { return !tookException(t, 5) && (t.final.sr & 0x02); }
bool chkTrapped(const VectorTest& t) { return tookException(t, 6); }
bool trapvTrapped(const VectorTest& t) { return t.initial.sr & 0x02; }
// A condition other than T and F that holds.
bool sccSets(const VectorTest& t) {
    const unsigned cc = (t.opcode() >> 8) & 15;
    return cc >= 2 && conditionHolds(cc, t.initial.sr);
}

constexpr ExpectedDifference kList[] = {
    {0xF1F8, 0x11A0, "MOVE.B -(An),d8(An,Xn)", kTwoInternalSteps, moreCycles4},
    {0xF1F8, 0x11B0, "MOVE.B d8(An,Xn),d8(An,Xn)", kTwoInternalSteps, moreCycles4},
    {0xF1FF, 0x11BB, "MOVE.B d8(PC,Xn),d8(An,Xn)", kTwoInternalSteps, moreCycles4},
    {0xF1F8, 0x21A0, "MOVE.L -(An),d8(An,Xn)", kTwoInternalSteps, moreCycles4},
    {0xF1F8, 0x21B0, "MOVE.L d8(An,Xn),d8(An,Xn)", kTwoInternalSteps, moreCycles4},
    {0xF1FF, 0x21BB, "MOVE.L d8(PC,Xn),d8(An,Xn)", kTwoInternalSteps, moreCycles4},
    {0xF1F8, 0x31A0, "MOVE.W -(An),d8(An,Xn)", kTwoInternalSteps, moreCycles4},
    {0xF1F8, 0x31B0, "MOVE.W d8(An,Xn),d8(An,Xn)", kTwoInternalSteps, moreCycles4},
    {0xF1FF, 0x31BB, "MOVE.W d8(PC,Xn),d8(An,Xn)", kTwoInternalSteps, moreCycles4},
    {0xFFF8, 0x0280, "ANDI.L #data,Dn", kAndiLongCount, recordedCount<14>},
    {0xF1F8, 0x0140, "BCHG Dn,Dn", kBitOnRegister, count<8>},
    {0xF1F8, 0x0180, "BCLR Dn,Dn", kBitOnRegister, count<8>},
    {0xF1F8, 0x01C0, "BSET Dn,Dn", kBitOnRegister, count<8>},
    {0xFFF8, 0x0840, "BCHG #n,Dn", kBitOnRegister, count<12>},
    {0xFFF8, 0x0880, "BCLR #n,Dn", kBitOnRegister, count<12>},
    {0xFFF8, 0x08C0, "BSET #n,Dn", kBitOnRegister, count<12>},
    {0xF1FF, 0x013C, "BTST Dn,#data", kBtstImmediate, count<8>},
    {0xFFFF, 0x4E76, "TRAPV", kTrapvCount, count<38>, trapvTrapped},
    {0xF1E8, 0xB0A0, "CMP.L -(An),Dn and d8(An,Xn),Dn", kLongTwoSteps, moreCycles4},
    {0xF1FF, 0xB0BB, "CMP.L d8(PC,Xn),Dn", kLongTwoSteps, moreCycles4},
    {0xE1E8, 0xC0A0, "AND.L and ADD.L -(An),Dn and d8(An,Xn),Dn", kLongTwoSteps, moreCycles4},
    {0xE1FF, 0xC0BB, "AND.L and ADD.L d8(PC,Xn),Dn", kLongTwoSteps, moreCycles4},
    {0xE1E8, 0x80A0, "OR.L and SUB.L -(An),Dn and d8(An,Xn),Dn", kLongTwoSteps, moreCycles4},
    {0xE1FF, 0x80BB, "OR.L and SUB.L d8(PC,Xn),Dn", kLongTwoSteps, moreCycles4},
    {0xF1F8, 0xD1F0, "ADDA.L d8(An,Xn),An", kAddaIndexCount, count<22>},
    {0xF1F8, 0x91F0, "SUBA.L d8(An,Xn),An", kAddaIndexCount, count<22>},
    {0xF0C0, 0xC0C0, "MULU, MULS", kMultiplyCount, recordedCount<0>},
    {0xF1C0, 0xB100, "EOR.B Dn,<ea>", kIntoOperandCount, countBefore, eorForm},
    {0xF1C0, 0xB140, "EOR.W Dn,<ea>", kIntoOperandCount, countBefore, eorForm},
    {0xF1C0, 0xB180, "EOR.L Dn,<ea>", kIntoOperandCount, countBefore, eorForm},
    {0xE1C0, 0xC100, "AND.B and ADD.B Dn,<ea>", kIntoOperandCount, countBefore, intoMemory},
    {0xE1C0, 0xC140, "AND.W and ADD.W Dn,<ea>", kIntoOperandCount, countBefore, intoMemory},
    {0xE1C0, 0xC180, "AND.L and ADD.L Dn,<ea>", kIntoOperandCount, countBefore, intoMemory},
    {0xE1C0, 0x8100, "OR.B and SUB.B Dn,<ea>", kIntoOperandCount, countBefore, intoMemory},
    {0xE1C0, 0x8140, "OR.W and SUB.W Dn,<ea>", kIntoOperandCount, countBefore, intoMemory},
    {0xE1C0, 0x8180, "OR.L and SUB.L Dn,<ea>", kIntoOperandCount, countBefore, intoMemory},
    {0xF1F0, 0xC100, "ABCD", kDecimalClearsV, clearV},
    {0xF1F0, 0x8100, "SBCD", kDecimalClearsV, clearV},
    {0xFFC0, 0x4800, "NBCD", kDecimalClearsV, clearV},
    {0xF0F8, 0x50C0, "Scc Dn", kSccTrueCount, recordedCount<4>, sccSets},
    {0xF1F8, 0x41F0, "LEA d8(An,Xn),An", kLeaIndexCount, count<16>},
    {0xFFF8, 0x4280, "CLR.L Dn", kClrLongCount, count<8>},
    {0xFB80, 0x4880, "MOVEM", kMovemBase, movemBase, movem},
    {0xF1C0, 0x4180, "CHK", kChkTrapCount, chkTrapCount, chkTrapped},
    {0xFFC0, 0x4AC0, "TAS <ea>", kTasCount, tasCount, tasOnMemory},
    {0xF0C0, 0x80C0, "DIVU, DIVS", kDivisionCount, divisionCount},
    {0xF0C0, 0x80C0, "DIVU, DIVS", kDivisionOverflow, divisionOverflowFlags, divisionOverflowed},
    {0xF1F0, 0x8100, "SBCD", kDecimalAdjust, sbcdAdjusted, sbcdOperandNotPacked},
    {0xFF80, 0x4C80, "MOVEM <ea>,registers", kMovemReadsNoMore, movemRegisterReads, movem},
    {0xFFC0, 0x40C0, "MOVE SR,<ea>", kStatusNotRead, noReads, toMemory},
    {0xB1F8, 0x9188, "ADDX.L and SUBX.L -(Ay),-(Ax)", kExtendedLongHighFirst, extendedLongReads},
    // Tests whose reference takes an address error at a data access.
    {0xF1C0, 0x2100, "MOVE.L to -(An)", kLongWriteHighFirst, frameAccess, nullptr, When::kAddressError},
    {0xF1C0, 0x3100, "MOVE.W to -(An)", kFrameOpcode, frameInstructionWord, nullptr, When::kAddressError},
    {0xF180, 0x2080, "MOVE.L to (An) and (An)+", kLongMoveFlags, frameSr, nullptr, When::kAddressError},
    {0xF1C0, 0x2140, "MOVE.L to d16(An)", kLongMoveFlags, frameSr, nullptr, When::kAddressError},
    {0xF180, 0x2180, "MOVE.L to d8(An,Xn), abs.W and abs.L", kLongMoveFlags, frameSr, nullptr, When::kAddressError},
    {0xB1F8, 0x9188, "ADDX.L and SUBX.L -(Ay),-(Ax)", kAddxLongFault, frameAccess, nullptr, When::kAddressError},
    {0xFFF8, 0x48E0, "MOVEM.L to -(An)", kMovemLongDown, frameAccess, nullptr, When::kAddressError},
    // Tests whose reference takes an address error at an odd target.
    {0xFFC0, 0x4EC0, "JMP", kOddTarget, oddTargetState, nullptr, When::kOddTarget},
    {0xFFC0, 0x4E80, "JSR", kOddTarget, oddTargetState, nullptr, When::kOddTarget},
    {0xFFFF, 0x4E75, "RTS", kOddTarget, oddTargetState, nullptr, When::kOddTarget},
    {0xFFFF, 0x4E77, "RTR", kOddTarget, oddTargetState, nullptr, When::kOddTarget},
    {0xFFFF, 0x4E73, "RTE", kOddTarget, oddTargetState, nullptr, When::kOddTarget},
    {0xF000, 0x6000, "BRA, BSR, Bcc", kOddBranch, oddTargetState, nullptr, When::kOddTarget},
    {0xF0F8, 0x50C8, "DBcc", kOddBranch, oddTargetState, nullptr, When::kOddTarget},
};

} // namespace

std::span<const ExpectedDifference> expectedDifferences() { return kList; }

bool covers(const ExpectedDifference& d, const VectorTest& test, When when) {
    return d.when == when && (test.opcode() & d.mask) == d.value && (!d.applies || d.applies(test));
}

std::vector<const ExpectedDifference*> applyDifferences(const VectorTest& test, When when, Expectation& e) {
    std::vector<const ExpectedDifference*> changed;
    for (const ExpectedDifference& d : kList) {
        if (!covers(d, test, when))
            continue;
        const Expectation before = e;
        d.expect(test, e);
        if (!(e == before))
            changed.push_back(&d);
    }
    return changed;
}

void applyOrdinaryDifferences(const VectorTest& test, Expectation& e) {
    Expectation scratch = e;
    for (const ExpectedDifference& d : kList)
        if (covers(d, test, When::kOrdinary))
            d.expect(test, scratch);
    e.charge = scratch.charge;
    e.nominal = scratch.nominal;
}

namespace {

// What the core does after a bus or address error, for every instruction
// that takes one: the rules that tools/conformance/fault_model.cpp computes.
struct GeneralDifference {
    const char* forms;
    const char* reason;
};

constexpr GeneralDifference kAddressErrorRules[] = {
    {"every instruction that takes a bus or address error",
     "A bus or address error costs 56 cycles, not 50, on top of what the instruction itself charges."},
    {"every instruction that takes a bus or address error",
     "The status word of its frame is the opcode's bits 15-5 with function code 5 and the read/write and "
     "instruction bits clear, whatever the access."},
    {"every instruction that takes a bus or address error",
     "The PC in its frame is the address of the first instruction word not yet fetched: the next instruction's, "
     "for MOVE after a faulting source read the word after the source's extension words, for JSR the jump "
     "target."},
    {"ORI, ANDI, SUBI, ADDI, EORI, CMPI, MOVE, MOVEA, CMP, CMPA, CMPM, EOR, AND, MULU, MULS, ADD, ADDA, ADDX "
     "and the shifts and rotates of a memory word (opcode lines 0-3 and B-E)",
     "The instruction runs on after the error: a failed read yields the frame's status word as its value, the "
     "result and flags are computed from it, a write to the same odd address takes a second address error with "
     "a frame of its own, a store into the frames is dropped, and A7 stays at the frames."},
    {"NEGX, CLR, NEG, NOT, TST, CHK, MOVE to and from SR and CCR, MOVEM, ADDQ, SUBQ, UNLK, RTS, RTR, RTE, JSR "
     "and PEA (opcode lines 4-7)",
     "The instruction does no further data work after the error: no further access and no change to a "
     "register, the flags or memory, no step of (An)+ or -(An); it still charges its whole count."},
    {"OR, SUB, SUBA, SUBX, DIVU and DIVS (opcode lines 8 and 9)",
     "The instruction ends at the error: a predecrement formed for the access stands, (An)+ is not stepped, "
     "nothing more is charged and the count of the instruction before stays as the one a taken short branch "
     "looks at."},
};

// One list item: the reason, then the forms in parentheses; wrapped at 110
// columns with its continuation indented.
std::string item(std::string reason, const std::string& forms) {
    if (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    const std::string text = reason + " (" + forms + ").";
    std::string out, line = "-";
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find(' ', at);
        const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.size() + 1 + word.size() > 110) {
            out += line + "\n";
            line = " ";
        }
        line += " " + word;
    }
    return out + line + "\n";
}

} // namespace

std::string differencesMarkdown() {
    // One item per reason, in the order of first appearance, with its forms.
    std::vector<const char*> reasons;
    std::map<const char*, std::vector<const char*>> forms;
    for (const ExpectedDifference& d : kList) {
        auto& f = forms[d.reason];
        if (f.empty())
            reasons.push_back(d.reason);
        bool known = false;
        for (const char* x : f)
            known = known || std::string(x) == d.forms;
        if (!known)
            f.push_back(d.forms);
    }
    std::string text;
    for (const char* reason : reasons) {
        std::string named;
        for (const char* f : forms[reason])
            named += (named.empty() ? "`" : "; `") + std::string(f) + "`";
        text += item(reason, named);
    }
    for (const GeneralDifference& g : kAddressErrorRules)
        text += item(g.reason, g.forms);
    return text;
}

} // namespace korvo::conformance
