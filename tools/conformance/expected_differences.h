// Differences from the reference 68000 that the system has by design,
// matched by instruction form. Each one writes the value the core's rules
// give into the fields it names; a test is excused only when the core then
// matches in every field.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvo::conformance {

struct Expectation;
struct VectorTest;

// The tests an entry is about.
enum class When : uint8_t {
    kOrdinary,     // the reference takes no address error
    kAddressError, // the reference and the core take an address error at a data access
    kOddTarget,    // the reference takes one at the fetch of an odd target, the core none
};

struct ExpectedDifference {
    uint16_t mask; // the instruction form: opcode & mask == value
    uint16_t value;
    const char* forms;  // the forms it covers, as a programmer writes them
    const char* reason; // one plain sentence: what the core does and why it differs
    // Writes the core's values into the fields the difference names.
    void (*expect)(const VectorTest& test, Expectation& e);
    // When set, the entry covers only the tests it accepts.
    bool (*applies)(const VectorTest& test) = nullptr;
    When when = When::kOrdinary;
};

std::span<const ExpectedDifference> expectedDifferences();

// Whether the entry covers the test, of the kind `when`.
bool covers(const ExpectedDifference& d, const VectorTest& test, When when);

// Applies every entry of the kind `when` that covers the test; returns the
// ones that changed the expectation.
std::vector<const ExpectedDifference*> applyDifferences(const VectorTest& test, When when, Expectation& e);

// The cycle counts of the ordinary entries applied to a published count
// (in e.charge and e.nominal).
void applyOrdinaryDifferences(const VectorTest& test, Expectation& e);

// The README section that lists every difference: one sentence per reason
// with the forms it concerns.
std::string differencesMarkdown();

} // namespace korvo::conformance
