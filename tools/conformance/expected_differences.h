// Differences from the reference 68000 that the system has by design,
// matched by instruction form. Each one writes the value the core's rules
// give into the fields it names; a test is excused only when the core then
// matches in every field.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace korvo::conformance {

struct Expectation;
struct VectorTest;

struct ExpectedDifference {
    uint16_t mask; // the instruction form: opcode & mask == value
    uint16_t value;
    const char* forms;  // the forms it covers, as a programmer writes them
    const char* reason; // one plain sentence: what the core does and why it differs
    // Writes the core's values into the fields the difference names.
    void (*expect)(const VectorTest& test, Expectation& e);
    // When set, the entry covers only the tests it accepts.
    bool (*applies)(const VectorTest& test) = nullptr;
};

std::span<const ExpectedDifference> expectedDifferences();

// Whether the entry covers the test.
bool covers(const ExpectedDifference& d, const VectorTest& test);

// The README section that lists every difference: one sentence per reason
// with the forms it concerns.
std::string differencesMarkdown();

} // namespace korvo::conformance
