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

} // namespace
} // namespace korvo::test
