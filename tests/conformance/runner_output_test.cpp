// korvo-conformance as its users run it: the closing line names every
// category and starts with "N passed, N failed", a --filter prints only the
// files that ran a test, --help says what each category covers, and
// --list-differences prints the list the README carries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/conformance/expected_differences.h"

namespace {

const std::string kSample = std::string(KORVO_SOURCE_DIR) + "/tests/conformance-sample";

std::string run(const std::string& arguments, int& status) {
    std::string output;
    FILE* p = popen((std::string("'") + KORVO_CONFORMANCE + "' " + arguments + " 2>&1").c_str(), "r");
    if (!p)
        return output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        output.append(buffer, n);
    status = pclose(p);
    return output;
}

TEST(ConformanceRunner, AFilterPrintsOnlyTheFilesThatRanAndEveryCategory) {
    int status = -1;
    const std::string out = run("--filter '000 ABCD' '" + kSample + "'", status);
    EXPECT_EQ(status, 0) << out;
    // The first ABCD test of the sample sets V, which the core clears.
    EXPECT_EQ(out, "ABCD: 0 passed, 0 failed, 1 expected, 0 address-error\n"
                   "0 passed, 0 failed, 1 with expected differences, 0 address errors (1 tests)\n");
}

TEST(ConformanceRunner, TheClosingLineCountsEveryTestOnce) {
    int status = -1;
    const std::string out = run("'" + kSample + "'", status);
    EXPECT_EQ(status, 0) << out;
    const size_t last = out.rfind('\n', out.size() - 2);
    const std::string closing = out.substr(last + 1);
    unsigned long passed, failed, expected, addressErrors, tests;
    ASSERT_EQ(std::sscanf(closing.c_str(), "%lu passed, %lu failed, %lu with expected differences, %lu address errors "
                                           "(%lu tests)",
                          &passed, &failed, &expected, &addressErrors, &tests),
              5)
        << closing;
    EXPECT_EQ(failed, 0u);
    EXPECT_GT(expected, 0u);
    EXPECT_GT(addressErrors, 0u);
    EXPECT_EQ(passed + failed + expected + addressErrors, tests);
    EXPECT_EQ(out.find("not built"), std::string::npos);
}

TEST(ConformanceRunner, HelpSaysWhatEachCategoryCovers) {
    int status = -1;
    const std::string out = run("--help", status);
    EXPECT_EQ(status, 0);
    for (const char* category : {"  passed ", "  expected ", "  address-error ", "  failed "})
        EXPECT_NE(out.find(category), std::string::npos) << category;
    EXPECT_NE(out.find("compared in full"), std::string::npos);
    EXPECT_EQ(out.find("not built"), std::string::npos);
}

TEST(ConformanceRunner, ListsTheDifferencesOfTheReadme) {
    int status = -1;
    EXPECT_EQ(run("--list-differences", status), korvo::conformance::differencesMarkdown());
    EXPECT_EQ(status, 0);
}

} // namespace
