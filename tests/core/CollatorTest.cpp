/*
 * Checks that the collator turns POSIX locale names into ICU ones, orders names by language rules
 * without regard to case, and produces sort keys whose byte order agrees with its direct
 * comparison.
 */
#include "core/text/Collator.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vaultry;

TEST(Collator, PosixLocaleNamesMapToIcu) {
    EXPECT_EQ(Collator::icuLocaleFromPosix("de_DE.UTF-8@euro"), "de_DE");
    EXPECT_EQ(Collator::icuLocaleFromPosix("sv_SE"), "sv_SE");
    // "C", "POSIX" and an empty name all give the empty locale, which the next test uses as the
    // root collation.
    EXPECT_EQ(Collator::icuLocaleFromPosix("C.UTF-8"), "");
    EXPECT_EQ(Collator::icuLocaleFromPosix("POSIX"), "");
    EXPECT_EQ(Collator::icuLocaleFromPosix(""), "");
}

TEST(Collator, CaseIgnoredAccentsKept) {
    const Collator root("");
    EXPECT_LT(root.compare("apple", "Banana"), 0);
    EXPECT_EQ(root.compare("README.TXT", "readme.txt"), 0);
    EXPECT_NE(root.compare("resume", "r\xc3\xa9sum\xc3\xa9"), 0);
    EXPECT_LT(root.compare("a.doc", "b.txt"), 0);
    // Invalid UTF-8 compares without failing.
    EXPECT_NE(root.compare("\xff", "a"), 0);
}

TEST(Collator, SortKeysOrderAsTheComparison) {
    const Collator sv("sv_SE"); // a tailored locale: z sorts before \xc3\xa4
    std::vector<std::string> names = {"Zebra", "\xc3\xa4pple", "apple", "Banana", "b.txt",
                                      "A",     "10",           "9",     "_x",     "\xff"};
    auto byKey = names;
    std::sort(byKey.begin(), byKey.end(), [&](const std::string& a, const std::string& b) {
        // The keys start empty for every comparison because appendSortKey adds to its output
        // string.
        std::string ka, kb;
        sv.appendSortKey(a, ka);
        sv.appendSortKey(b, kb);
        // std::string compares bytes as unsigned values, so 0x80 and above sort after ASCII.
        return ka < kb;
    });
    auto byCompare = names;
    std::stable_sort(
        byCompare.begin(), byCompare.end(),
        [&](const std::string& a, const std::string& b) { return sv.compare(a, b) < 0; });
    EXPECT_EQ(byKey, byCompare);
    // Equal lists alone would also pass if both methods ignored the Swedish rules.
    EXPECT_LT(sv.compare("zebra", "\xc3\xa4pple"), 0);
}
