// Fuzzes the fast paths against the general handlers: the input describes a
// machine and a program (tools/conformance/fast_path_check.h), which runs
// once on the core's own dispatch and once with every instruction through
// its general handler and every access through the region lists; any
// difference between the two runs is a finding. The sanitizers watch both.
// korvo-fast-path-check runs a fixed series of the same machines in make
// test.
#include <cstdio>
#include <string>

#include "cpu/cpu.h"
#include "fuzz/fuzz_input.h"
#include "tools/conformance/fast_path_check.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    korvo::cpuBuildOpcodeTable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const korvo::conformance::FastPathCheck check = korvo::conformance::checkFastPaths(data, size);
    for (const std::string& d : check.differences)
        std::fprintf(stderr, "%s\n", d.c_str());
    REQUIRE(check.differences.empty());
    return 0;
}
