// korvo-conformance as its users run it: the closing line names every
// category and starts with "N passed, N failed", then says how many tests
// ran on each path and how many reads were compared; a --filter prints only
// the files that ran a test and one that matches none is an error; --help
// says what each category covers, and --list-differences prints the list
// the README carries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tools/conformance/expected_differences.h"

namespace {

const std::string kSample = std::string(KORVO_SOURCE_DIR) + "/tests/conformance-sample";

// Its standard output and error, one after the other (the runner writes a
// run's report on standard output and only bad input on standard error).
std::string run(const std::vector<std::string>& arguments, int& status) {
    const korvo::test::CommandResult r = korvo::test::runCommand(KORVO_CONFORMANCE, arguments);
    status = r.status;
    return r.out + r.err;
}

TEST(ConformanceRunner, AFilterPrintsOnlyTheFilesThatRanAndEveryCategory) {
    int status = -1;
    // As a GNU program takes it: the value after the option or after '='.
    for (const std::vector<std::string>& filter :
         {std::vector<std::string>{"--filter", "000 ABCD"}, std::vector<std::string>{"--filter=000 ABCD"}}) {
        std::vector<std::string> arguments = filter;
        arguments.push_back(kSample);
        const std::string out = run(arguments, status);
        EXPECT_EQ(status, 0) << out;
        // The first ABCD test of the sample sets V, which the core clears.
        EXPECT_EQ(out, "ABCD: 0 passed, 0 failed, 1 expected, 0 address-error\n"
                       "0 passed, 0 failed, 1 with expected differences, 0 address errors (1 test: 1 on the general "
                       "handlers, 0 on the fast paths; 2 reads compared)\n");
    }
}

TEST(ConformanceRunner, ABadCommandLineGetsOneLineAndStatusTwo) {
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Row rows[] = {
        {{"--verbose=yes", kSample}, "korvo-conformance: option --verbose takes no value (try --help)\n"},
        {{"--bogus", kSample}, "korvo-conformance: unknown option --bogus (try --help)\n"},
        {{"--bogus=1", kSample}, "korvo-conformance: unknown option --bogus (try --help)\n"},
        {{"--filter"}, "korvo-conformance: option --filter needs a value (try --help)\n"},
        {{"--write-sample", "/tmp"}, "korvo-conformance: option --write-sample needs two values (try --help)\n"},
        {{"--write-sample=/tmp", kSample}, "korvo-conformance: bad sample count '" + kSample + "' (try --help)\n"},
        {{}, "korvo-conformance: no PATH given (try --help)\n"},
        // Said as korvo says it of an empty image path.
        {{""}, "korvo-conformance: the vector path is empty (try --help)\n"},
        {{kSample, ""}, "korvo-conformance: the vector path is empty (try --help)\n"},
        // A filter that matches nothing ran nothing, which is no pass.
        {{"--filter", "no such test", kSample}, "korvo-conformance: no test's name contains 'no such test'\n"},
        {{"--write-sample", ::testing::TempDir() + "korvo-no-sample", "3", "--filter=ABCD 9999", kSample},
         "korvo-conformance: no test's name contains 'ABCD 9999'\n"},
    };
    for (const Row& row : rows) {
        int status = -1;
        EXPECT_EQ(run(row.arguments, status), row.message);
        EXPECT_EQ(status, 2);
    }
}

TEST(ConformanceRunner, TheClosingLineCountsEveryTestOnce) {
    int status = -1;
    const std::string out = run({kSample}, status);
    EXPECT_EQ(status, 0) << out;
    const size_t last = out.rfind('\n', out.size() - 2);
    const std::string closing = out.substr(last + 1);
    unsigned long passed, failed, expected, addressErrors, tests, general, fast, reads;
    ASSERT_EQ(std::sscanf(closing.c_str(), "%lu passed, %lu failed, %lu with expected differences, %lu address errors "
                                           "(%lu tests: %lu on the general handlers, %lu on the fast paths; %lu reads "
                                           "compared)",
                          &passed, &failed, &expected, &addressErrors, &tests, &general, &fast, &reads),
              8)
        << closing;
    EXPECT_EQ(failed, 0u);
    EXPECT_GT(expected, 0u);
    EXPECT_GT(addressErrors, 0u);
    EXPECT_EQ(passed + failed + expected + addressErrors, tests);
    // Every test runs on the general handlers; on plain RAM about half stay
    // on the fast paths throughout (the others meet an address with a top
    // byte, an odd one, an exception, and leave them).
    EXPECT_EQ(general, tests);
    EXPECT_GT(fast, tests / 3);
    EXPECT_LT(fast, tests);
    EXPECT_GT(reads, tests / 2);
    EXPECT_EQ(out.find("not built"), std::string::npos);
}

TEST(ConformanceRunner, HelpSaysWhatEachCategoryCovers) {
    int status = -1;
    const std::string out = run({"--help"}, status);
    EXPECT_EQ(status, 0);
    for (const char* category : {"  passed ", "  expected ", "  address-error ", "  failed "})
        EXPECT_NE(out.find(category), std::string::npos) << category;
    EXPECT_NE(out.find("compared in full"), std::string::npos);
    EXPECT_EQ(out.find("not built"), std::string::npos);
}

TEST(ConformanceRunner, ListsTheDifferencesOfTheReadme) {
    int status = -1;
    EXPECT_EQ(run({"--list-differences"}, status), korvo::conformance::differencesMarkdown());
    EXPECT_EQ(status, 0);
}

} // namespace
