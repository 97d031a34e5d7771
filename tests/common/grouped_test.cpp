// Numbers for people: every length of a group at the front, and the ends of
// the range.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tools/common/grouped.h"

namespace korvo::test {
namespace {

TEST(Grouped, SetsApartGroupsOfThreeFromTheRight) {
    const struct {
        uint64_t n;
        std::string text;
    } rows[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {10000, "10,000"},
        {100000, "100,000"},
        {822272, "822,272"},
        {1234567, "1,234,567"},
        {1000000000000, "1,000,000,000,000"},
        {UINT64_MAX, "18,446,744,073,709,551,615"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(tools::grouped(row.n), row.text) << row.n;
}

// A mean or a rate beside grouped whole numbers is grouped the same way.
TEST(Grouped, GroupsTheWholePartOfAFraction) {
    const struct {
        double value;
        int decimals;
        std::string text;
    } rows[] = {
        {0.0, 1, "0.0"},
        {999.94, 1, "999.9"},
        {999.96, 1, "1,000.0"}, // the rounding carries into a new group
        {9532.0, 1, "9,532.0"},
        {1234567.125, 3, "1,234,567.125"},
        {1234567.5, 0, "1,234,568"},
        {-1234.5, 1, "-1,234.5"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(tools::grouped(row.value, row.decimals), row.text) << row.value;
}

TEST(Grouped, CountsInTheSingularForOneOnly) {
    EXPECT_EQ(tools::counted(0, "pass", "passes"), "0 passes");
    EXPECT_EQ(tools::counted(1, "pass", "passes"), "1 pass");
    EXPECT_EQ(tools::counted(2, "pass", "passes"), "2 passes");
    EXPECT_EQ(tools::counted(1001, "instruction", "instructions"), "1,001 instructions");
}

} // namespace
} // namespace korvo::test
