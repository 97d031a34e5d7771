// The assembled test programs reach the tests byte for byte, in the 68000's
// big-endian word order.
#include <gtest/gtest.h>

#include <vector>

#include "test_programs.h"

namespace {

TEST(BuildSmoke, AssembledProgramHasExpectedWords) {
    const std::vector<unsigned char> expected = {
        0x70, 0x01,             // moveq #1,d0
        0x32, 0x3C, 0x12, 0x34, // move.w #$1234,d1
        0x4E, 0x71,             // nop
        0x4E, 0x75,             // rts
    };
    const std::vector<unsigned char> actual(korvo::programs::smoke,
                                            korvo::programs::smoke + korvo::programs::smoke_size);
    EXPECT_EQ(actual, expected);
}

} // namespace
