// Unicode simple case folding over UTF-8: the folded text, and the case variants
// the search's block scan stops at, against every code point.
#include "core/text/CaseFold.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace vaultry;

TEST(CaseFoldTest, FoldsEveryLetterTheSameInEveryLocale) {
    const struct {
        std::string text, folded;
    } cases[] = {
        {"\xc3\x84pfel \xc3\x96L", "\xc3\xa4pfel \xc3\xb6l"}, // Äpfel ÖL
        {"STRA\xe1\xba\x9e"
         "E",
         "stra\xc3\x9f"
         "e"},                                        // ẞ to ß, never "ss"
        {"\xe2\x84\xa6\xce\xa9", "\xcf\x89\xcf\x89"}, // ohm sign, Ω
        {"\xe2\x84\xaa\xc5\xbf", "ks"},               // Kelvin sign, long s
        {"\xc4\xb0I\xc4\xb1", "\xc4\xb0i\xc4\xb1"},   // İ and ı stay
        {"\xc8\xba", "\xe2\xb1\xa5"},                 // Ⱥ: two bytes to three
        {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8"},     // Deseret, four bytes
    };
    for (const auto& c : cases) {
        std::string folded;
        appendCaseFolded(c.text, folded);
        EXPECT_EQ(folded, c.folded) << c.text;
    }
}

// The variants of a code point are exactly the code points with the same
// folding: the scan must stop at every one of them, and a set too small would
// miss lines.
TEST(CaseFoldTest, VariantsAreEveryCodePointWithTheSameFolding) {
    std::map<char32_t, std::vector<char32_t>> byFolding;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        byFolding[foldCodePoint(c)].push_back(c); // in ascending order
    }
    int checked = 0;
    for (const auto& [folded, members] : byFolding) {
        if (members.size() < 2)
            continue; // a code point alone: caseVariants gives itself (below)
        for (const char32_t c : members) {
            EXPECT_EQ(caseVariants(c), members) << "U+" << std::hex << unsigned(c);
            ++checked;
        }
    }
    EXPECT_GT(checked, 2800);
    EXPECT_EQ(caseVariants(U'\u0130'), std::vector<char32_t>{U'\u0130'});
}
