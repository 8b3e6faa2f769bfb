/*
 * Checks how names are ordered for a locale: POSIX locale names are turned into ICU ones, and
 * Compare ignores case but not accents. Sorting by the keys of AppendSortKey must give the same
 * order as sorting with Compare, so that either can be used.
 */
#include "catalog/Collation.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vaultry;

TEST(Collation, PosixLocaleNamesMapToIcu) {
    EXPECT_EQ(Collator::IcuLocaleFromPosix("de_DE.UTF-8@euro"), "de_DE");
    EXPECT_EQ(Collator::IcuLocaleFromPosix("sv_SE"), "sv_SE");
    EXPECT_EQ(Collator::IcuLocaleFromPosix("C.UTF-8"), "");
    EXPECT_EQ(Collator::IcuLocaleFromPosix("POSIX"), "");
    EXPECT_EQ(Collator::IcuLocaleFromPosix(""), "");
}

TEST(Collation, CaseIgnoredAccentsKept) {
    const Collator root("");
    EXPECT_LT(root.Compare("apple", "Banana"), 0);
    EXPECT_EQ(root.Compare("README.TXT", "readme.txt"), 0);
    EXPECT_NE(root.Compare("resume", "r\xc3\xa9sum\xc3\xa9"), 0);
    EXPECT_LT(root.Compare("a.doc", "b.txt"), 0);
    // Invalid UTF-8 compares without failing.
    EXPECT_NE(root.Compare("\xff", "a"), 0);
}

TEST(Collation, SortKeysOrderAsTheComparison) {
    const Collator sv("sv_SE"); // a tailored locale: z sorts before \xc3\xa4
    std::vector<std::string> names = {"Zebra", "\xc3\xa4pple", "apple", "Banana", "b.txt",
                                      "A",     "10",           "9",     "_x",     "\xff"};
    auto byKey = names;
    std::sort(byKey.begin(), byKey.end(), [&](const std::string& a, const std::string& b) {
        // The keys are appended to, so both strings must start out empty.
        std::string ka, kb;
        sv.AppendSortKey(a, ka);
        sv.AppendSortKey(b, kb);
        return ka < kb;
    });
    auto byCompare = names;
    std::stable_sort(
        byCompare.begin(), byCompare.end(),
        [&](const std::string& a, const std::string& b) { return sv.Compare(a, b) < 0; });
    // sort may swap equal elements, but no two names here differ only in case, so the two orders
    // can be compared exactly.
    EXPECT_EQ(byKey, byCompare);
    EXPECT_LT(sv.Compare("zebra", "\xc3\xa4pple"), 0);
}
