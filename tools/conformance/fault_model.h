// What the core's rules make of a test whose reference takes an address
// error: the instruction's work after the fault, decided by one rule per
// family of opcode lines, the frames the core stacks and the cycles it
// charges. The reference aborts the instruction at the fault; the core lets
// it run on (lines 0-3 and B-E), stop its data work (lines 4-7) or end at
// once (lines 8 and 9).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/conformance/expectation.h"
#include "tools/conformance/vector_file.h"

namespace korvo::conformance {

enum class FaultRule {
    kRunOn,         // lines 0-3 and B-E: a failed read yields the frame's status word, the rest runs
    kNoFurtherWork, // lines 4-7: no further access, register, flag or memory change
    kEndAtOnce,     // lines 8 and 9: as lines 4-7, but a predecrement stands and nothing more is charged
};

FaultRule faultRule(uint16_t op);

// A byte, word or long the instruction stores besides its frames.
struct Store {
    uint32_t address;
    int size;
    uint32_t value;
};

struct FaultRun {
    std::string unknown; // why the runner cannot model the test; empty when it can
    uint32_t d[8];
    uint32_t a[7];
    uint32_t usp;
    uint32_t ssp;
    uint32_t sr;
    std::vector<StackedFrame> frames; // in the order stacked
    std::vector<Store> stores;
    // The data reads in the order made: the operands the instruction reads
    // before and after its faults, and each fault's vector (times not
    // modelled).
    std::vector<BusRead> reads;
    int32_t charge;
    int32_t nominal;
};

// The run of a test whose reference takes an address error at a data
// access (not at the fetch of an odd jump target).
FaultRun modelAddressError(const VectorTest& t);

// Whether the reference's address error is the fetch of an odd target of
// a jump, branch or return, which the core does not raise.
bool faultsAtOddTarget(const VectorTest& t);

// The final state the core leaves after such a jump, branch or return:
// the PC at the odd target. `unknown` names a form it cannot model.
struct OddTargetRun {
    std::string unknown;
    uint32_t target;   // the new PC
    int32_t counterRegister = -1; // DBcc: the counter, decremented
    bool pushes = false;          // JSR: the return address pushed at A7 - 4
    uint32_t returnAddress = 0;
    int32_t charge;
    int32_t nominal;
};

OddTargetRun modelOddTarget(const VectorTest& t);

// The cycle counts of the instruction's ordinary path as the core charges
// and records them: the published count with the expected differences of
// the form applied. `source` as for publishedCount.
bool ordinaryCounts(const VectorTest& t, uint32_t source, int32_t& charge, int32_t& nominal);

} // namespace korvo::conformance
