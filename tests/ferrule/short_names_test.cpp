// 8.3 names: which host names keep theirs, how the others are shortened,
// and that a folder's names never collide whatever order they come in.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tools/ferrule/short_names.h"

namespace ferrule {
namespace {

// Takes exactly 11 characters, padding blanks included, so a comparison covers base and extension
// at their fixed places and needs no terminator after the name.
std::string stored(const ShortName& s) { return std::string(s.name, 11); }

TEST(ShortNames, KeepValidNamesAndShortenTheRest) {
    struct Row {
        const char* host;
        const char* stored;  // 8 + 3
        const char* shown;   // as DOS tools show it
        // 0x08 marks a lower case base and 0x10 a lower case extension: "readme.TXT" gives 0x08,
        // "12345678.9ab" gives 0x10 and "readme.txt" both, 0x18.
        unsigned caseFlags;
    };
    // "Long File Name.text" loses its blanks, goes to upper case, and keeps six characters before
    // ~1 and three of the extension. In "a.b.c" the last dot makes the extension and the earlier
    // one is dropped; the dot that starts ".bashrc" or ends "tar.gz." makes none.
    const Row rows[] = {
        {"README.TXT", "README  TXT", "README.TXT", 0},
        {"readme.txt", "README  TXT", "readme.txt", 0x18},
        {"readme.TXT", "README  TXT", "readme.TXT", 0x08},
        {"12345678.9ab", "123456789AB", "12345678.9ab", 0x10},
        {"Makefile", "MAKEFILE   ", "MAKEFILE", 0},  // mixed case: shown upper, renamed
        {"a", "A          ", "a", 0x08},
        {"{ok}~!#$.%&'", "{OK}~!#$%&'", "{ok}~!#$.%&'", 0x08},
        {"Long File Name.text", "LONGFI~1TEX", "LONGFI~1.TEX", 0},
        {"ninechars", "NINECH~1   ", "NINECH~1", 0},
        {".bashrc", "BASHRC~1   ", "BASHRC~1", 0},
        {"..", "~1         ", "~1", 0},
        {"a.b.c", "AB~1    C  ", "AB~1.C", 0},
        {"tar.gz.", "TARGZ~1    ", "TARGZ~1", 0},
        {"x+y=z[1];.c", "X_Y_Z_~1C  ", "X_Y_Z_~1.C", 0},
        {"na\xc3\xafve.txt", "NA_VE~1 TXT", "NA_VE~1.TXT", 0},
        {"\xe2\x82\xac", "_~1        ", "_~1", 0},  // one character, one '_'
        {"", "~1         ", "~1", 0},
    };
    for (const Row& r : rows) {
        // Each row is shortened alone, so a shortened name gets ~1 whatever the other rows hold.
        const std::vector<ShortName> out = shortenNames({r.host});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(stored(out[0]), r.stored) << r.host;
        EXPECT_EQ(out[0].shown, r.shown) << r.host;
        EXPECT_EQ(out[0].caseFlags, r.caseFlags) << r.host;
        // The case flags bring "readme.txt" back as it was, so it is not renamed; "Makefile" is,
        // since no flag stands for mixed case.
        EXPECT_EQ(out[0].renamed, std::string(r.shown) != r.host) << r.host;
    }
}

TEST(ShortNames, CollisionsTakeTheNextFreeTailAndNeverAValidName) {
    // "LONGFI~1.TXT" and "A~1.TXT" are valid as they stand and keep their names though they come
    // later in the list, so the long names start at ~2 and "a.txt" gets ~2 as well.
    const std::vector<std::string> hosts = {
        "longfilename1.txt", "longfilename2.txt", "LONGFI~1.TXT", "a.txt", "A.TXT", "A~1.TXT",
        "report 2024.doc", "report 2025.doc", "x", "X",
    };
    const std::vector<ShortName> out = shortenNames(hosts);
    const std::vector<std::string> expected = {
        "LONGFI~2TXT", "LONGFI~3TXT", "LONGFI~1TXT", "A~2     TXT", "A       TXT", "A~1     TXT",
        "REPORT~1DOC", "REPORT~2DOC", "X~1        ", "X          ",
    };
    ASSERT_EQ(out.size(), hosts.size());
    for (size_t i = 0; i < hosts.size(); ++i)
        EXPECT_EQ(stored(out[i]), expected[i]) << hosts[i];
    // Byte order puts "A.TXT" before "a.txt" and "X" before "x": the upper
    // case ones keep their names.
    EXPECT_FALSE(out[4].renamed);
    EXPECT_TRUE(out[3].renamed);
}

TEST(ShortNames, TailsGrowIntoTheBaseAndStayUnique) {
    std::vector<std::string> hosts;
    // The 120 names begin with the same letters, so they use up the tails 1 to 120. The base stays
    // within eight characters: ~9 leaves six letters, ~10 five and ~100 four.
    for (int i = 0; i < 120; ++i)
        hosts.push_back("document number " + std::to_string(i) + ".txt");
    const std::vector<ShortName> out = shortenNames(hosts);
    std::set<std::string> names;
    for (const ShortName& s : out)
        names.insert(stored(s));
    EXPECT_EQ(names.size(), hosts.size());
    EXPECT_TRUE(names.count("DOCUME~9TXT"));
    EXPECT_TRUE(names.count("DOCUM~10TXT"));
    EXPECT_TRUE(names.count("DOCU~100TXT"));
    EXPECT_TRUE(names.count("DOCU~120TXT"));
}

TEST(ShortNames, DependOnTheNamesNotTheirOrder) {
    std::vector<std::string> hosts = {"Zeta file.txt", "alpha file.txt", "Alpha File.txt", "alpha_fi.txt",
                                      "ALPHAF~1.TXT", "alpha.file.txt", "beta", "BETA", ".beta"};
    const std::vector<ShortName> first = shortenNames(hosts);
    std::vector<size_t> order(hosts.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    for (int round = 0; round < 20; ++round) {
        // Both steps only rearrange the indices, so order stays a permutation. Reversing from
        // positions 0 to 3 in turn moves the early names too, not just the last few.
        std::next_permutation(order.begin(), order.end());
        std::reverse(order.begin() + round % 4, order.end());
        std::vector<std::string> shuffled;
        for (size_t i : order)
            shuffled.push_back(hosts[i]);
        const std::vector<ShortName> again = shortenNames(shuffled);
        // again[k] belongs to hosts[order[k]], so its match in the first result is at order[k],
        // not at k.
        for (size_t k = 0; k < order.size(); ++k)
            EXPECT_EQ(stored(again[k]), stored(first[order[k]])) << hosts[order[k]];
    }
}

} // namespace
} // namespace ferrule
