// Differences from the reference 68000 that the system has by design,
// matched by instruction form.
#pragma once
#include <climits>
#include <cstdint>
#include <span>

namespace korvo::conformance {

struct Comparison;
struct VectorTest;

struct ExpectedDifference {
    uint16_t mask;  // the instruction form: opcode & mask == value
    uint16_t value;
    uint32_t items; // the compared items (Item bits) that may differ
    // For kItemCharge and kItemNominal: by how many cycles the core's value
    // exceeds the reference's, exactly; kAnyCount where the core's count is
    // fixed and the reference's depends on the operands.
    int32_t chargeExtra;
    int32_t nominalExtra;
    const char* reason;
    // When not 0: kItemNominal may instead fall short by any whole number of
    // these (a count recorded without its per-register part).
    int32_t nominalShortBy = 0;
    // When set, the entry covers only the tests it accepts.
    bool (*applies)(const VectorTest& test) = nullptr;
};

// nominalExtra for a form whose lastInstructionCycles is 0 after it, whatever
// the reference counts: it stores 0, or leaves the 0 the runner presets.
constexpr int32_t kNominalZero = INT32_MIN;
// chargeExtra or nominalExtra: any difference.
constexpr int32_t kAnyCount = INT32_MIN + 1;

std::span<const ExpectedDifference> expectedDifferences();

// Whether the entry covers the test and the way the comparison differs in
// the items it names.
bool excuses(const ExpectedDifference& e, const VectorTest& test, const Comparison& c);

// The differing items that the entries matching the test excuse, ORed.
uint32_t excusedItems(const VectorTest& test, const Comparison& c);

} // namespace korvo::conformance
