// The verdict on one test: the core's outcome against the reference, with
// the expected differences that the test's form meets.
#pragma once
#include <vector>

#include "tools/conformance/expected_differences.h"
#include "tools/conformance/outcome.h"
#include "tools/conformance/vector_file.h"

namespace korvo::conformance {

enum class Verdict {
    kPassed,       // the reference's final state and count, in every field
    kExpected,     // the same, but for the fields expected differences name, which hold the core's values
    kAddressError, // the reference takes an address error; compared in full by the core's rules
    kFailed,
};

struct Judgement {
    Verdict verdict = Verdict::kFailed;
    // The differences the test needed (kExpected, kAddressError), each once.
    std::vector<const ExpectedDifference*> differences;
    Comparison comparison; // what differed, for kFailed
    size_t readsCompared = 0; // the data reads the core's were compared with
};

Judgement judge(const VectorTest& test, const Outcome& outcome, bool explain);

} // namespace korvo::conformance
