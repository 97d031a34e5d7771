// The README's "How Korvo differs from a real 68000" lists exactly the
// differences the conformance runner expects, in the words of its list
// (korvo-conformance --list-differences): the two cannot drift apart.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tools/conformance/expected_differences.h"

namespace {

std::string readme() {
    std::ifstream in(std::string(KORVO_SOURCE_DIR) + "/README.md");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The section's text, from its heading to the next one.
std::string section(const std::string& text, const std::string& heading) {
    const size_t start = text.find("\n## " + heading + "\n");
    if (start == std::string::npos)
        return "";
    const size_t end = text.find("\n## ", start + 1);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(ReadmeDifferences, ListEveryDifferenceTheRunnerExpects) {
    const std::string differs = section(readme(), "How Korvo differs from a real 68000");
    ASSERT_FALSE(differs.empty()) << "README.md has no section \"How Korvo differs from a real 68000\"";
    const std::string list = korvo::conformance::differencesMarkdown();
    ASSERT_FALSE(list.empty());
    EXPECT_NE(differs.find("\n\n" + list + "\n"), std::string::npos)
        << "the README's list is not the runner's; put the output of korvo-conformance --list-differences "
           "there:\n"
        << list;
}

TEST(ReadmeDifferences, EveryItemNamesItsForms) {
    const std::string list = korvo::conformance::differencesMarkdown();
    size_t items = 0;
    for (size_t at = 0; (at = list.find("\n- ", at)) != std::string::npos; ++at)
        ++items;
    EXPECT_GT(items, 20u);
    // Each item ends with the forms it concerns in parentheses.
    for (size_t at = 0, next; at < list.size(); at = next) {
        next = list.find("\n- ", at);
        next = next == std::string::npos ? list.size() : next + 1;
        const std::string item = list.substr(at, next - at);
        EXPECT_NE(item.find(" ("), std::string::npos) << item;
        EXPECT_EQ(item.substr(item.size() - 3), ").\n") << item;
    }
}

} // namespace
