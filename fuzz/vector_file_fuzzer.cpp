// Fuzzes the reader of test-vector files and what the conformance runner
// does with a file it accepted: a file is either rejected with a message
// and nothing kept, or read whole; a file read whole is written back out
// byte for byte, and its first tests run through the core and are compared
// like the runner does.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/conformance/harness.h"
#include "tools/conformance/judge.h"
#include "tools/conformance/outcome.h"
#include "fuzz/fuzz_input.h"
#include "tools/conformance/vector_file.h"

using namespace korvo::conformance;

namespace {

constexpr size_t kTestsRun = 4;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    harnessInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VectorFile file;
    std::string error;
    if (!parseVectorFile(data, size, file, error)) {
        REQUIRE(!error.empty());
        REQUIRE(file.tests.empty());
        return 0;
    }
    REQUIRE(error.empty());

    // Every test covers its own bytes, one after the other, to the end.
    file.bytes.assign(data, data + size);
    size_t at = 8;
    for (const VectorTest& t : file.tests) {
        REQUIRE(t.offset == at);
        at += t.size;
    }
    REQUIRE(at == size);
    REQUIRE(firstTests(file, file.tests.size()) == file.bytes);

    for (size_t i = 0; i < file.tests.size() && i < kTestsRun; ++i) {
        const VectorTest& t = file.tests[i];
        const Outcome outcome = runTest(t);
        const Judgement j = judge(t, outcome, true);
        REQUIRE(j.verdict != Verdict::kFailed || !j.comparison.lines.empty());
        harnessClean(t);
    }
    return 0;
}
