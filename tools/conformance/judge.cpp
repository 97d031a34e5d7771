#include "tools/conformance/judge.h"

#include "tools/conformance/expectation.h"
#include "tools/conformance/fault_model.h"
#include "tools/conformance/instruction_forms.h"

namespace korvo::conformance {

namespace {

uint32_t referenceLong(const Expectation& e, uint32_t address) {
    return (static_cast<uint32_t>(e.word(address)) << 16) | e.word(address + 2);
}

// What the core must leave after a test whose reference takes an address
// error at a data access: the reference's final state with its frame taken
// back, then the core's run (registers, flags, frames, stores, cycles) by
// the rule of the opcode's family. The first frame keeps the reference's
// access address, instruction word and SR unless an expected difference
// says otherwise; its status word and PC, and every further frame, are the
// core's.
Expectation addressErrorExpectation(const VectorTest& t, const FaultRun& run) {
    Expectation e = referenceExpectation(t);
    const uint32_t base = t.final.ssp & 0xFFFFFF;
    const uint32_t access = referenceLong(e, base + 2) & 0xFFFFFF;
    const uint16_t ir = e.word(base + 6);
    const uint16_t sr = e.word(base + 8);
    for (uint32_t k = 0; k < 14; k += 2)
        e.setWord(base + k, initialWord(t, base + k));

    e.setRegisters(run.d, run.a, run.usp, run.ssp, run.sr);
    e.frames = run.frames;
    e.frames.front().access = access;
    e.frames.front().ir = ir;
    e.frames.front().sr = sr;
    // The core writes its frames and stores, and nothing else: the
    // reference's only write was its frame.
    e.written.clear();
    for (const StackedFrame& f : run.frames)
        e.write(f.base, 14);
    for (const Store& s : run.stores) {
        e.write(s.address, s.size);
        if (s.size == 1)
            e.setByte(s.address, static_cast<uint8_t>(s.value));
        else if (s.size == 2)
            e.setWord(s.address, static_cast<uint16_t>(s.value));
        else
            e.setLong(s.address, s.value);
    }
    e.charge = run.charge;
    e.nominal = run.nominal;
    e.reads = run.reads;
    e.readTimes = false;
    return e;
}

// Applies the differences of kind `when` that cover the test to the base
// expectation, whether the core needs them or not (a core that gives the
// reference's value where its rules give another fails), and compares.
Judgement withDifferences(const VectorTest& t, const Outcome& o, bool explain, const Expectation& base, When when,
                          Verdict matched) {
    Judgement j;
    Expectation e = base;
    j.differences = applyDifferences(t, when, e);
    j.comparison = compareWith(e, o, explain);
    j.readsCompared = e.reads.size();
    if (!j.comparison.items) {
        j.verdict = matched == Verdict::kExpected && j.differences.empty() ? Verdict::kPassed : matched;
        return j;
    }
    j.verdict = Verdict::kFailed;
    if (explain)
        for (const ExpectedDifference* d : j.differences)
            j.comparison.lines.push_back(std::string("(expected difference applied: ") + d->forms + ")");
    return j;
}

} // namespace

Judgement judge(const VectorTest& t, const Outcome& o, bool explain) {
    if (t.takesAddressError() && !faultsAtOddTarget(t)) {
        const FaultRun run = modelAddressError(t);
        if (!run.unknown.empty()) {
            Judgement j;
            j.comparison.items = kItemRun;
            if (explain)
                j.comparison.lines.push_back("the runner cannot model this address error: " + run.unknown);
            return j;
        }
        return withDifferences(t, o, explain, addressErrorExpectation(t, run), When::kAddressError,
                               Verdict::kAddressError);
    }
    return withDifferences(t, o, explain, referenceExpectation(t),
                           t.takesAddressError() ? When::kOddTarget : When::kOrdinary, Verdict::kExpected);
}

} // namespace korvo::conformance
