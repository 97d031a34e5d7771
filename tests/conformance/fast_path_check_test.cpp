// korvo-fast-path-check as CTest and make check-oracle run it: a series of
// machines whose two runs end alike says so in one line, the same series
// every time; a bad command line gets one line and status 2; the machines
// it writes as fuzzer seeds are the ones it runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "tests/support/run_command.h"
#include "tools/conformance/fast_path_check.h"

namespace fs = std::filesystem;

namespace {

korvo::test::CommandResult run(const std::vector<std::string>& arguments) {
    return korvo::test::runCommand(KORVO_FAST_PATH_CHECK, arguments);
}

TEST(FastPathCheck, ASeriesThatEndsAlikeSaysSoTheSameEachTime) {
    const korvo::test::CommandResult first = run({"--cases", "40", "--seed", "3"});
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_TRUE(std::regex_match(first.out, std::regex("40 machines, [0-9]+ instructions, both paths alike\n")))
        << first.out;
    // Hundreds of instructions a machine, not a few that end at once.
    unsigned long instructions = 0;
    ASSERT_EQ(std::sscanf(first.out.c_str(), "40 machines, %lu", &instructions), 1);
    EXPECT_GT(instructions, 40u * 100);
    EXPECT_EQ(run({"--cases=40", "--seed=3"}).out, first.out);
    EXPECT_NE(run({"--cases", "40", "--seed", "4"}).out, first.out);
}

TEST(FastPathCheck, ABadCommandLineGetsOneLineAndStatusTwo) {
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Row rows[] = {
        {{"--cases", "0"}, "korvo-fast-path-check: bad machine count '0' (try --help)\n"},
        {{"--cases", "-5"}, "korvo-fast-path-check: bad machine count '-5' (try --help)\n"},
        {{"--seed", "x"}, "korvo-fast-path-check: bad seed 'x' (try --help)\n"},
        {{"--bogus"}, "korvo-fast-path-check: unknown option --bogus (try --help)\n"},
        {{"extra"}, "korvo-fast-path-check: unexpected argument 'extra' (try --help)\n"},
    };
    for (const Row& row : rows) {
        const korvo::test::CommandResult r = run(row.arguments);
        EXPECT_EQ(r.err, row.message);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 2);
    }
}

// The seeds written for the fuzzer are the machines of the series: the
// check of a written file ends as the series does.
TEST(FastPathCheck, WrittenMachinesAreTheSeriesMachines) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("korvo-fast-path-inputs-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const korvo::test::CommandResult r = run({"--cases", "3", "--seed", "9", "--write-inputs", dir.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    korvo::cpuBuildOpcodeTable();
    uint64_t instructions = 0;
    for (int n = 0; n < 3; ++n) {
        std::ifstream in(dir / ("machine-9-" + std::to_string(n)), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(bytes.empty()) << n;
        const korvo::conformance::FastPathCheck check = korvo::conformance::checkFastPaths(bytes.data(), bytes.size());
        EXPECT_TRUE(check.differences.empty()) << check.differences.front();
        instructions += check.instructions;
    }
    fs::remove_all(dir);
    EXPECT_EQ(run({"--cases", "3", "--seed", "9"}).out,
              "3 machines, " + std::to_string(instructions) + " instructions, both paths alike\n");
}

} // namespace
