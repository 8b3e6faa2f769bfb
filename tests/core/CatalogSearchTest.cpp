// The catalog search: matching, line splitting, polling, the result line and
// `vaultry-cli search` run as a program.
#include "core/search/CatalogSearch.h"
#include "core/search/FoundBatch.h"
#include "core/search/ResultLine.h"
#include "core/text/Ascii.h"
#include "core/text/ByteScan.h"
#include "core/text/CaseFold.h"
#include "core/text/Utf8.h"

#include "core/Errors.h"
#include "core/catalog/CatalogFormat.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vaultry;
using namespace std::string_literals;

// Builds with a sanitizer can't run the CLI under a memory limit; the cases that
// would eat the machine's memory if the CLI read on run in the other builds only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VAULTRY_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VAULTRY_TEST_SANITIZED 1
#endif
#endif
#ifdef VAULTRY_TEST_SANITIZED
// A constant rather than a bare macro lets the tests branch with a plain `if`, so both branches
// are compiled in every build. It decides whether the memory limit is set, and so which cases can
// run at all.
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

namespace {

// For tests that don't look at polling: searchText takes a poll function as its third argument,
// and this one does nothing.
const CatalogSearcher::PollFn kNoPoll = [] {};

// The lines a search reports, in order.
std::vector<std::string> Search(const CatalogSearcher& searcher, std::string_view text) {
    std::vector<std::string> lines;
    // Each view is copied into a string as it arrives, so the result doesn't depend on `text`
    // living on. The check below ties the returned count to the number of callbacks, so every test
    // that goes through this helper checks the count too.
    const int64_t found = searcher.searchText(
        text, [&](std::string_view line) { lines.emplace_back(line); }, kNoPoll);
    EXPECT_EQ(found, int64_t(lines.size()));
    return lines;
}

// ---------------------------------------------------------------------------
// Matching

struct MatchCase {
    const char* what;
    std::string term1;
    std::string term2;
    // Must hold no line end and no NUL: the test also sets it into a catalog text and expects it
    // back as one whole line.
    std::string line;
    bool matches;
};

// The first string says in the failure trace what a row is for. An empty second term means that
// there is none, while an empty first term matches nothing, whatever the second is. The two terms
// are looked for independently, so they may overlap: "ab" and "bc" are both in "abc".
const MatchCase kMatchCases[] = {
    {"capitals find small letters", "README", "", "readme.txt", true},
    {"capitals find mixed case", "README", "", "Readme.TXT", true},
    {"small letters find capitals", "readme", "", "README", true},
    {"found inside an indented line", "readme", "", "\t\t\tOld README.md", true},
    {"a blank in the line breaks the term", "README", "", "read me.txt", false},
    {"small accented letter does not find its capital", "caf\xc3\xa9", "", "CAF\xc3\x89", false},
    {"capital accented letter does not find small", "CAF\xc3\x89", "", "caf\xc3\xa9", false},
    {"ASCII folded around an accented letter", "caf\xc3\xa9", "", "CAF\xc3\xa9 Noir", true},
    {"a Latin-1 byte is not folded", "\xe9", "", "\xc9t\xc9", false},
    {"no fold between @ and backquote", "x@", "", "X`", false},
    {"no fold between [ and {", "{a", "", "[A", false},
    {"second term after the first", "abc", "xyz", "abc-xyz", true},
    {"second term before the first", "abc", "xyz", "xyzabc", true},
    {"only the first term", "abc", "xyz", "abc", false},
    {"only the second term", "abc", "xyz", "xyz", false},
    {"overlapping terms", "ab", "bc", "abc", true},
    {"overlapping terms, other order", "bc", "ab", "abc", true},
    {"second term inside the first", "abcd", "BC", "xABCDx", true},
    {"both terms the same", "ab", "AB", "ab", true},
    {"asterisk is literal", "*", "", "a*b", true},
    {"asterisk matches no other character", "a*c", "", "abc", false},
    {"asterisk absent", "*", "", "abc", false},
    {"question mark is literal", "what?", "", "What?.txt", true},
    {"question mark matches no other character", "a?c", "", "abc", false},
    {"a blank as the term", " ", "", "my file", true},
    {"two blanks need two in a row", "  ", "", "my file", false},
    {"two blanks in a row found", "  ", "", "my  file", true},
    {"empty first term matches nothing", "", "", "anything", false},
    {"empty first term with a second term", "", "a", "a", false},
    {"term longer than the line", "readme.txt", "", "readme", false},
    {"a TAB in the term meets the indentation", "\tx", "", "\tx", true},
    {"a TAB in the term needs one in the line", "\tx", "", "x", false},
    {"a line end in the term matches nothing", "a\nb", "", "a", false},
    {"a line end in the second term matches nothing", "a", "b\r", "ab", false},
    {"non-UTF-8 bytes are searched as bytes", "\xff\xfe", "", "name\xff\xfe.bin", true},
};

// Asks each row twice, through matchesLine on the bare line and through searchText on a whole
// text, so the two ways can't drift apart unnoticed.
TEST(SearchCatalogTest, MatchesByTheTable) {
    for (const MatchCase& c : kMatchCases) {
        SCOPED_TRACE(c.what);
        const CatalogSearcher searcher(c.term1, c.term2);
        EXPECT_EQ(searcher.matchesLine(c.line), c.matches);
        // The same line inside a catalog text, between lines that match nothing and
        // long enough that the block scan, not only its tail, meets it.
        const std::string filler(40, '-');
        // With 40 dashes and CR LF before it, the line starts at byte 42, and another 42 bytes
        // follow its line end. The filler matches nothing only as long as no row's terms consist
        // of dashes alone.
        const std::string text = filler + "\r\n" + c.line + "\r\n" + filler + "\r\n";
        const std::vector<std::string> expected =
            c.matches ? std::vector<std::string>{c.line} : std::vector<std::string>{};
        EXPECT_EQ(Search(searcher, text), expected);
    }
}

// Names against terms with the case of ASCII letters ignored (the default) and
// of every letter: Unicode simple case folding where the line is valid UTF-8,
// ASCII folding where it is not.
struct LetterCaseCase {
    const char* what;
    std::string term1;
    std::string term2;
    std::string line;
    // What the default search must answer; the field below is the answer for
    // LetterCase::EveryLetter. A row with false and true is one that only the wider folding finds.
    bool asciiMatches;
    bool everyLetterMatches;
};

// Some literals are split in two because a hex escape takes in every hex digit that follows:
// "\x9fe" would be read as one escape, so the "e" stands in a string of its own. "\xa4pfel" needs
// no split, as "p" is no hex digit. Some rows also change the byte length: \xc8\xba has two bytes
// and its folded form \xe2\xb1\xa5 three, so a term can be longer in bytes than the line it
// matches.
const LetterCaseCase kLetterCaseCases[] = {
    {"small umlaut, capital in the name", "\xc3\xa4pfel", "", "\xc3\x84pfel.jpg", false, true},
    {"capital umlaut, small in the name", "\xc3\x84PFEL", "", "\xc3\xa4pfel.txt", false, true},
    {"umlaut as written", "\xc3\xa4pfel", "", "\xc3\xa4pfel.txt", true, true},
    {"capital accents in the term",
     "BR\xc3\x9bL\xc3\x89"
     "E",
     "",
     "br\xc3\xbbl\xc3\xa9"
     "e",
     false, true},
    {"small e acute finds the capital", "\xc3\xa9t\xc3\xa9", "", "\xc3\x89T\xc3\x89.txt", false,
     true},
    {"accents are kept", "ete", "", "\xc3\xa9t\xc3\xa9", false, false},
    {"sharp s finds the capital sharp s",
     "stra\xc3\x9f"
     "e",
     "",
     "STRA\xe1\xba\x9e"
     "E",
     false, true},
    {"sharp s stays one letter",
     "stra\xc3\x9f"
     "e",
     "", "STRASSE", false, false},
    {"ss does not find the sharp s", "strasse", "",
     "stra\xc3\x9f"
     "e",
     false, false},
    {"omega finds the capital", "\xcf\x89", "", "\xce\xa9mega", false, true},
    {"capital omega finds the small", "\xce\xa9", "", "\xcf\x89mega", false, true},
    {"omega finds the ohm sign", "\xcf\x89", "", "10 \xe2\x84\xa6.txt", false, true},
    {"i does not find the dotted capital I", "istanbul", "", "\xc4\xb0stanbul", false, false},
    {"dotted capital I does not find i", "\xc4\xb0stanbul", "", "istanbul", false, false},
    {"dotless i does not find I", "\xc4\xb1", "", "I", false, false},
    {"I finds i either way", "I", "", "i", true, true},
    {"k finds the Kelvin sign", "kb", "",
     "\xe2\x84\xaa"
     "B.dat",
     false, true},
    {"the Kelvin sign finds k",
     "\xe2\x84\xaa"
     "b",
     "", "kb.dat", false, true},
    {"s finds the long s", "set", "",
     "\xc5\xbf"
     "et",
     false, true},
    {"a letter whose folding is longer", "\xe2\xb1\xa5", "", "\xc8\xba", false, true},
    {"theta finds its four forms", "\xcf\x91", "", "\xcf\xb4", false, true},
    {"ASCII term in a line with other letters", "lib", "", "\xce\xa9-LIB", true, true},
    {"non-UTF-8 line: ASCII letters only", "\xc3\xa4pfel", "", "\xc3\x84pfel\xff", false, false},
    {"non-UTF-8 line: ASCII letters still fold", "\xc3\xa4pfel", "", "\xc3\xa4PFEL\xff", true,
     true},
    {"non-UTF-8 line: Latin-1 capital is not folded", "\xc3\xa4pfel", "", "\xc4pfel", false, false},
    {"non-UTF-8 line: a Kelvin term needs its bytes",
     "\xe2\x84\xaa"
     "b",
     "", "KB\xff", false, false},
    {"non-UTF-8 term: bytes, ASCII letters folded", "\xe4PFEL", "", "\xe4pfel", true, true},
    {"non-UTF-8 term: Latin-1 capital is not folded", "\xe4pfel", "", "\xc4pfel", false, false},
    {"two terms outside ASCII", "\xc3\xa4", "\xc3\xb6", "\xc3\x84-\xc3\x96", false, true},
    {"one term ASCII, the other not", "lib", "\xc3\xbc", "LIB-\xc3\x9c", false, true},
    {"the other term is still needed", "lib", "\xc3\xbc", "LIB-\xc3\xa9", false, false},
};

TEST(SearchCatalogTest, IgnoresTheCaseOfEveryLetterOnlyWhenAsked) {
    // The switch is shared by the whole program, so its value is kept here and put back at the
    // end; otherwise later tests would run with the narrow scan.
    const bool avx2 = detail::useAvx2;
    for (const bool wide : {true, false}) {
        // The AND never turns the wide scan on where it was off at the start. There both rounds
        // run the narrow one.
        detail::useAvx2 = wide && avx2;
        for (const LetterCaseCase& c : kLetterCaseCases) {
            SCOPED_TRACE(std::string(c.what) + (wide ? ", AVX2" : ""));
            for (const LetterCase letterCase : {LetterCase::Ascii, LetterCase::EveryLetter}) {
                const bool every = letterCase == LetterCase::EveryLetter;
                SCOPED_TRACE(every ? "every letter" : "ASCII letters");
                const bool matches = every ? c.everyLetterMatches : c.asciiMatches;
                const CatalogSearcher searcher(c.term1, c.term2, letterCase);
                EXPECT_EQ(searcher.matchesLine(c.line), matches);
                // Inside a catalog text, long enough that the block scan meets the line.
                const std::string filler(40, '-');
                // The TAB before the line makes it an indented entry, which would be reported with
                // its TAB. That is why only the number of reported lines is compared here and not
                // their text.
                const std::string text = filler + "\r\n\t" + c.line + "\r\n" + filler + "\r\n";
                EXPECT_EQ(Search(searcher, text).size(), matches ? 1u : 0u);
            }
        }
    }
    detail::useAvx2 = avx2;
}

// Callers can ask beforehand whether a search is pointless. An empty first term and a line end in
// either term make it so; a single blank is a real term, and an empty second term just means that
// one term is enough.
TEST(SearchCatalogTest, EmptyFirstTermIsReportedAsMatchingNothing) {
    EXPECT_TRUE(CatalogSearcher("").matchesNothing());
    EXPECT_TRUE(CatalogSearcher("", "x").matchesNothing());
    EXPECT_TRUE(CatalogSearcher("x", "\n").matchesNothing());
    EXPECT_FALSE(CatalogSearcher(" ").matchesNothing());
    EXPECT_FALSE(CatalogSearcher("x", "").matchesNothing());
}

// ---------------------------------------------------------------------------
// Line splitting

struct SplitCase {
    const char* what;
    std::string term;
    std::string text;
    std::vector<std::string> lines;
};

// Rows with a NUL carry the s suffix, which keeps the literal's full length. Without it the string
// would be built up to the first NUL, and the row would no longer test what follows it. In
// "x1\n\rx2" the LF and the CR each end a line, so an empty line lies between the two that are
// found.
const std::vector<SplitCase> kSplitCases = {
    {"CR LF ends lines", "x", "x1\r\nx2\r\n", {"x1", "x2"}},
    {"LF alone ends lines", "x", "x1\nx2\n", {"x1", "x2"}},
    {"CR alone ends lines", "x", "x1\rx2\r", {"x1", "x2"}},
    {"mixed line ends", "x", "x1\rx2\nx3\r\nx4", {"x1", "x2", "x3", "x4"}},
    {"last line without a line end", "x", "a\r\nx2", {"x2"}},
    {"LF then CR is two line ends", "x", "x1\n\rx2", {"x1", "x2"}},
    {"a CR alone splits a word", "bc", "ab\rcd\r\n", {}},
    {"the line is reported as stored", "X", "\t\tx.txt\r\n", {"\t\tx.txt"}},
    {"one report however often the term occurs", "x", "x x x\r\nxx\r\n", {"x x x", "xx"}},
    {"NUL ends the text", "x", "x1\r\nx2\0x3\r\nx4\r\n"s, {"x1", "x2"}},
    {"NUL right after a line end", "x", "x1\r\n\0x2\r\n"s, {"x1"}},
    {"NUL inside a matching line cuts it", "x", "ax\0b\r\nx\r\n"s, {"ax"}},
    {"text beginning with NUL has no lines", "x", "\0x1\r\n"s, {}},
    {"empty text", "x", "", {}},
    {"term at the very start and end", "ab", "ab", {"ab"}},
};

TEST(SearchCatalogTest, SplitsLinesByTheCatalogRules) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.what);
        // Compares the whole list, so a line too many, a missing one, a wrong order and a wrongly
        // cut line all fail.
        EXPECT_EQ(Search(CatalogSearcher(c.term), c.text), c.lines);
    }
}

// Folds and compares the plain way, line by line through the catalog file layer's
// splitter: what the one-pass scan must agree with.
std::vector<std::string> SearchLineByLine(std::string_view term1, std::string_view term2,
                                          std::string_view text) {
    std::vector<std::string> lines;
    // Without this an empty first term would be found at position 0 of every line, whereas the
    // searcher treats it as matching nothing.
    if (term1.empty())
        return lines;
    const std::string t1 = foldAsciiText(term1);
    const std::string t2 = foldAsciiText(term2);
    // The splitter applies the rules for line ends and NUL, so this function needs none of its
    // own. Only the folded copy is searched; the line goes into the result as stored.
    forEachCatalogLine(text, [&](std::string_view line) {
        const std::string folded = foldAsciiText(line);
        if (folded.find(t1) != std::string::npos &&
            (t2.empty() || folded.find(t2) != std::string::npos))
            lines.emplace_back(line);
    });
    return lines;
}

TEST(SearchCatalogTest, AgreesWithALineByLineSearchOnRandomTexts) {
    // Few different characters make short terms hit often. Two of the eleven are line ends, so
    // lines are short, and CR and LF also meet in both orders.
    const std::string alphabet = "aAbBab\t -\r\n";
    const bool avx2 = detail::useAvx2;
    // The wide block scan where the processor has it, then the 16-byte one.
    for (const bool wide : {true, false}) {
        detail::useAvx2 = wide && avx2;
        // Seeded anew in each round of the outer loop, so the wide and the narrow scan get exactly
        // the same texts and terms. A failure in only one of them then points to that scan.
        std::mt19937 random(20240607); // fixed seed: a failure can be replayed
        const auto randomText = [&](size_t size) {
            std::string text(size, 'a');
            // About one byte in 4000 becomes a NUL, which ends the text for both searches; what
            // comes after it must not be reported.
            for (char& c : text)
                c = random() % 4000 == 0 ? '\0' : alphabet[random() % alphabet.size()];
            return text;
        };
        const auto randomTerm = [&](size_t maxSize) {
            std::string term(1 + random() % maxSize, 'a');
            // The literal has seven characters, so the index runs from 0 to 6 and never reaches
            // its closing NUL. Line ends are left out, since a term with one can match no line.
            for (char& c : term)
                c = "aAbB\t -"[random() % 7];
            return term;
        };
        for (int round = 0; round < 400; ++round) {
            // Mostly short texts (block edges, tails); some cross several poll steps.
            const size_t size = round % 50 == 0 ? 300000 + random() % 1000 : random() % 300;
            const std::string text = randomText(size);
            // Every tenth round draws a first term of up to 40 bytes, which can be longer than a
            // 16-byte block. Every third round has no second term, so searches for one and for two
            // terms both get their share.
            const std::string term1 = randomTerm(round % 10 == 0 ? 40 : 4);
            const std::string term2 = round % 3 == 0 ? "" : randomTerm(3);
            SCOPED_TRACE("round " + std::to_string(round) + (wide ? ", AVX2" : ""));
            EXPECT_EQ(Search(CatalogSearcher(term1, term2), text),
                      SearchLineByLine(term1, term2, text));
        }
    }
    detail::useAvx2 = avx2;
}

// The one-pass search with every letter's case ignored against the plain way:
// each line folded whole by the rule of its kind and searched for the folded
// terms. The texts mix ASCII, letters whose forms differ in their first byte, in
// their length or fold to ASCII, bytes that are not UTF-8, line ends and NULs.
TEST(SearchCatalogTest, EveryLetterAgreesWithALineByLineSearchOnRandomTexts) {
    // No piece starts with a UTF-8 continuation byte, so a lone \xc3 is never completed by the
    // piece after it. A line holding \xc3 alone or \xff is therefore certain to be invalid UTF-8
    // and to be folded by the ASCII rule.
    const std::vector<std::string> pieces = {
        "a",
        "A",
        "k",
        "K",
        "s",
        "S",
        "-",
        "\t",
        " ",
        "\r\n",
        "\n",
        "\r",
        "\xc3\xa4",
        "\xc3\x84", // ä Ä
        "\xcf\x89",
        "\xce\xa9",
        "\xe2\x84\xa6", // ω Ω, the ohm sign
        "\xe2\x84\xaa",
        "\xc5\xbf", // the Kelvin sign, the long s
        "\xc8\xba",
        "\xe2\xb1\xa5", // Ⱥ ⱥ: two bytes and three
        "\xce\xb8",
        "\xcf\x91",
        "\xcf\xb4",
        "\xce\x98", // four forms of theta
        "\xc3\x9f",
        "\xe1\xba\x9e", // ß ẞ
        "\xff",
        "\xc3", // not UTF-8
    };
    // appendCaseFolded adds to the string it is given, so the result starts out empty. Text that
    // isn't valid UTF-8 has only its ASCII letters folded.
    const auto foldByLineRule = [](std::string_view text) {
        if (!isUtf8(text))
            return foldAsciiText(text);
        std::string folded;
        appendCaseFolded(text, folded);
        return folded;
    };
    const bool avx2 = detail::useAvx2;
    for (const bool wide : {true, false}) {
        detail::useAvx2 = wide && avx2;
        std::mt19937 random(20261216); // fixed seed: a failure can be replayed
        const auto randomText = [&](size_t count) {
            std::string text;
            for (size_t i = 0; i < count; ++i)
                text += random() % 3000 == 0 ? "\0"s : pieces[random() % pieces.size()];
            return text;
        };
        const auto randomTerm = [&](size_t maxPieces) {
            std::string term;
            // Draws again until the term has no line end, because such a term matches nothing and
            // the round would compare two empty lists.
            do {
                term.clear();
                const size_t n = 1 + random() % maxPieces;
                // One draw in twelve takes "a" outright, on top of its normal share, which makes
                // terms with an ASCII letter in them more frequent.
                for (size_t i = 0; i < n; ++i)
                    term += pieces[random() % 12 == 0 ? 0 : random() % pieces.size()];
            } while (term.find_first_of("\r\n"s) != std::string::npos);
            return term;
        };
        for (int round = 0; round < 600; ++round) {
            // Counts pieces, not bytes: a piece has one to three bytes, so the text is usually
            // longer than this number.
            const size_t count = round % 60 == 0 ? 40000 + random() % 100 : random() % 200;
            const std::string text = randomText(count);
            const std::string term1 = randomTerm(round % 10 == 0 ? 8 : 3);
            const std::string term2 = round % 3 == 0 ? "" : randomTerm(2);
            SCOPED_TRACE("round " + std::to_string(round) + (wide ? ", AVX2" : ""));
            std::vector<std::string> expected;
            // One invalid term makes both terms plain bytes. With the terms "\xc3\xa4" and "\xc3",
            // the line "\xc3\x84" is not found: the second term is its first byte, but the first
            // term would need Unicode folding. The line "\xc3\xa4" is found, as both terms occur
            // in it byte for byte.
            const bool termsValid = isUtf8(term1) && isUtf8(term2);
            const auto fold = [&](std::string_view t) {
                return termsValid ? foldByLineRule(t) : foldAsciiText(t);
            };
            forEachCatalogLine(text, [&](std::string_view line) {
                // A term is folded as the line is: by Unicode in a valid line.
                const bool unicode = termsValid && isUtf8(line);
                // Folds the term and the line afresh for each question. That is slow, but it keeps
                // the expected result free of any shortcut the searcher might take.
                const auto termIn = [&](std::string_view term) {
                    const std::string t = unicode ? fold(term) : foldAsciiText(term);
                    return (unicode ? fold(line) : foldAsciiText(line)).find(t) !=
                           std::string::npos;
                };
                if (termIn(term1) && (term2.empty() || termIn(term2)))
                    expected.emplace_back(line);
            });
            EXPECT_EQ(Search(CatalogSearcher(term1, term2, LetterCase::EveryLetter), text),
                      expected);
        }
    }
    // The checks in the loops are EXPECTs, which don't leave the test when they fail, so the
    // switch is put back after a failed round as well.
    detail::useAvx2 = avx2;
}

// With two terms the scan takes the one the start of the text shows to be rarer:
// texts where either term is the common one find the same lines as the plain way.
TEST(SearchCatalogTest, TwoTermsFindTheSameLinesWhicheverIsRarer) {
    for (const bool pythonIsCommon : {true, false}) {
        std::string text;
        for (int i = 0; i < 20000; ++i) {
            const bool common = i % 3 != 0, rare = i % 97 == 0;
            const bool python = pythonIsCommon ? common : rare;
            const bool lib = pythonIsCommon ? rare : common;
            text += std::string(size_t(i % 4), '\t') + (python ? "Python3-" : "x-") +
                    std::to_string(i) + (lib ? ".LIB" : ".so") + "\r\n";
        }
        SCOPED_TRACE(pythonIsCommon ? "python common" : "lib common");
        const std::vector<std::string> expected = SearchLineByLine("python", "lib", text);
        // Guards against a test that passes because both lists are empty or nearly so.
        ASSERT_GT(expected.size(), 30u);
        // Both orders of the terms, so that the choice of the scanned term can't hang on which one
        // was given first.
        EXPECT_EQ(Search(CatalogSearcher("python", "lib"), text), expected);
        EXPECT_EQ(Search(CatalogSearcher("lib", "python"), text), expected);
    }
}

// ---------------------------------------------------------------------------
// Polling

TEST(SearchCatalogTest, PollsOncePerTextAndRegularlyWhileScanning) {
    int polls = 0;
    const CatalogSearcher::PollFn poll = [&] { ++polls; };
    const auto ignore = [](std::string_view) {};
    // Even an empty text, or a term that can match nothing, polls once. A caller going through
    // many small catalogs can so be stopped between any two of them.
    EXPECT_EQ(CatalogSearcher("x").searchText("", ignore, poll), 0);
    EXPECT_EQ(polls, 1);
    polls = 0;
    EXPECT_EQ(CatalogSearcher("").searchText("abc\r\n", ignore, poll), 0);
    EXPECT_EQ(polls, 1);

    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "\t\tentry-" + std::to_string(i) + "\r\n";
    // The text has 1,488,890 bytes. The assertion below makes sure that it spans at least ten
    // steps, without which the bounds on the number of polls would say little.
    const size_t steps = text.size() / CatalogSearcher::kPollStep;
    ASSERT_GE(steps, 10u);
    // One term is in every line and the other in none: polling has to follow the bytes scanned and
    // not the lines found.
    for (const char* term : {"entry", "no such entry"}) {
        SCOPED_TRACE(term);
        polls = 0;
        CatalogSearcher(term).searchText(text, ignore, poll);
        EXPECT_GE(polls, int(steps));
        // The two extra polls leave room for the one that even an empty text gets and for a last
        // stretch shorter than a step.
        EXPECT_LE(polls, int(steps) + 2);
    }
}

TEST(SearchCatalogTest, AThrowingPollStopsTheSearchAndKeepsWhatWasFound) {
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "entry " + std::to_string(i) + "\r\n";
    std::vector<std::string> lines;
    int polls = 0;
    const auto poll = [&] {
        // The first two polls return and the third throws. The exception has to pass through
        // searchText unchanged, and lines already handed to the callback stay with the caller.
        if (++polls == 3)
            throw OperationAborted();
    };
    EXPECT_THROW(CatalogSearcher("entry").searchText(
                     text, [&](std::string_view line) { lines.emplace_back(line); }, poll),
                 OperationAborted);
    // Two poll steps were scanned: every line found so far came in order.
    ASSERT_GT(lines.size(), 1000u);
    // Every line matches, so fewer than 100000 lines prove that the search stopped early. In the
    // loop below ASSERT ends the test at the first wrong line instead of reporting thousands.
    EXPECT_LT(lines.size(), 100000u);
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], "entry " + std::to_string(i));
}

// ---------------------------------------------------------------------------
// The result line

// Each line both ways: appended to a text, and laid out by the search's threads in
// a batch (after another line, each followed by a line end).
TEST(SearchCatalogTest, ResultLineRemovesEveryTabAndKeepsAllOtherBytes) {
    struct Case {
        std::string name, line, expected;
    };
    const Case cases[] = {
        {"Backup", "\t\treadme.txt", "Backup: readme.txt"},
        {"Backup", "readme.txt", "Backup: readme.txt"},
        {"Disk 1", "\ta\tb\t", "Disk 1: ab"},
        {"Disk 1", "\t\t\t", "Disk 1: "},
        {"Disk 1", "", "Disk 1: "},
        {"Disk 1", "\t  two blanks  ", "Disk 1:   two blanks  "},
        {"Fotos", "\t\xff\xfe\xc3(.jpg", "Fotos: \xff\xfe\xc3(.jpg"},
        {"Caf\xc3\xa9", "\tsal\xc3\xa9.txt", "Caf\xc3\xa9: sal\xc3\xa9.txt"},
        {"D", "\t\ta\t\tb\tc", "D: abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Text that is already there shows that appendResultLine adds to the string and doesn't
        // replace it. It writes no line end of its own; in the batch below the line end comes from
        // the layout.
        std::string out = "before\n";
        appendResultLine(out, c.name, c.line);
        EXPECT_EQ(out, "before\n" + c.expected);

        FoundLayout layout;
        // The number given to startFile picks the name from this list, so lines added after
        // startFile(layout, 1) get the second name in front.
        layout.resultNames = {"First", c.name};
        layout.lineEnd = "\r\n";
        FoundBatch batch;
        batch.startFile(layout, 0);
        batch.add("\tfirst", 7);
        batch.startFile(layout, 1);
        batch.add(c.line, 42);
        ASSERT_EQ(batch.size(), 2u);
        // The whole buffer has the line ends, while text(1) gives the second line without its own.
        // The offset comes back exactly as it was passed to add.
        EXPECT_EQ(batch.bytes(), "First: first\r\n" + c.expected + "\r\n");
        EXPECT_EQ(batch.text(1), c.expected);
        EXPECT_EQ(batch.offset(1), 42u);
    }
}

// ---------------------------------------------------------------------------
// vaultry-cli search, run as a program

struct RunResult {
    // Stays at -1 when the program didn't end by itself, for example when a signal killed it, so a
    // comparison with a real exit status fails.
    int status = -1;
    std::string out, err;
};

// A file that can't be opened gives an empty string. Binary mode keeps every byte, which the
// comparisons with CR LF and non-UTF-8 text rely on.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete before a test starts the CLI. The string is written by its length, NULs included.
    std::ofstream(path, std::ios::binary) << text;
}

class CliSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to the literal, because mkdtemp writes the name it has chosen
        // over the X's. Every test gets a directory of its own and removes it afterwards.
        char pattern[] = "/tmp/vaultry-search-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Runs vaultry-cli with the words, output and errors caught in files.
    RunResult run(const std::vector<std::string>& words) {
        // These two lie next to the catalogs, so no test may name a catalog "stdout" or "stderr".
        // Each run empties them first.
        const std::string outPath = m_dir / "stdout", errPath = m_dir / "stderr";
        std::vector<std::string> argv{VAULTRY_CLI};
        argv.insert(argv.end(), words.begin(), words.end());
        // Holds pointers into the strings of argv, which must not change from here on. The list is
        // built before the fork, so the child only has to make system calls, and execv needs the
        // null pointer at its end.
        std::vector<char*> cargv;
        for (std::string& w : argv)
            cargv.push_back(w.data());
        cargv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            // A search that hangs or eats memory fails the test instead of the
            // machine: a minute and a gigabyte are far more than any case needs.
            // (A sanitizer reserves terabytes of address space: no limit there.)
            alarm(60);
            if (!kSanitizedBuild) {
                // Sets the soft and the hard limit to 1,073,741,824 bytes. Both this limit and the
                // alarm stay in force across execv, so they bind the CLI itself.
                const rlimit memory{rlim_t(1) << 30, rlim_t(1) << 30};
                setrlimit(RLIMIT_AS, &memory);
            }
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            execv(cargv[0], cargv.data());
            // Reached only if execv fails. _exit leaves without running the test program's exit
            // handlers or flushing its copied buffers a second time; 127 is none of the statuses
            // the tests expect.
            _exit(127);
        }
        RunResult result;
        int wstatus = 0;
        // Only a normal exit sets the status. If the alarm ends the child, WIFEXITED is false and
        // the -1 remains.
        if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
            result.status = WEXITSTATUS(wstatus);
        result.out = ReadFile(outPath);
        result.err = ReadFile(errPath);
        return result;
    }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    std::filesystem::path m_dir;
};

TEST_F(CliSearchTest, PrintsResultLinesOfEachCatalogInOrder) {
    WriteFile(m_dir / "Backup.txt", "Docs\r\n\treadme.txt\r\n\tLib\r\n\t\tREADME\r\n");
    WriteFile(m_dir / "Disk 1.txt", "Readme.TXT\nlib\npython-readme\n");
    WriteFile(m_dir / "old.txt.txt", "\t\xff readme\r\n");
    WriteFile(m_dir / "notes", "readme\r\n");

    // The catalogs are deliberately not in alphabetical order: the output has to follow the
    // command line. Only one ".txt" is taken off a name, so "old.txt.txt" becomes "old.txt", and
    // "notes" stays as it is.
    RunResult r = run({"search", "readme", path("Disk 1.txt"), path("Backup.txt"),
                       path("old.txt.txt"), path("notes")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Disk 1: Readme.TXT\n"
                     "Disk 1: python-readme\n"
                     "Backup: readme.txt\n"
                     "Backup: README\n"
                     "old.txt: \xff readme\n"
                     "notes: readme\n");

    // Backup.txt has "me" in its readme lines but "py" nowhere, so it adds nothing. Only
    // "python-readme" holds both terms.
    r = run({"search", "--and", "PY", "ME", path("Backup.txt"), path("Disk 1.txt")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Disk 1: python-readme\n");

    // A term that looks like an option follows "--".
    WriteFile(m_dir / "Dash.txt", "a-b\r\n-rf\r\n");
    r = run({"search", "--", "-r", path("Dash.txt")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Dash: -rf\n");

    // Finding nothing is not an error: the status stays 0 and the output is empty.
    r = run({"search", "nothing like it", path("Backup.txt")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");

    // The case of every letter on request, with the second term and "--" too.
    WriteFile(m_dir / "Obst.txt", "\xc3\x84pfel\r\n\t\xc3\xa4pfel.txt\r\n\t\xc3\x96l\r\n");
    r = run({"search", "\xc3\xa4pfel", path("Obst.txt")});
    EXPECT_EQ(r.out, "Obst: \xc3\xa4pfel.txt\n");
    r = run({"search", "--unicode-case", "\xc3\xa4pfel", path("Obst.txt")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Obst: \xc3\x84pfel\nObst: \xc3\xa4pfel.txt\n");
    // Options may come in either order before "--". The first line of the catalog matches the
    // accented term but has no "txt", so the second term removes it.
    r = run({"search", "--and", "TXT", "--unicode-case", "--", "\xc3\x84PFEL", path("Obst.txt")});
    EXPECT_EQ(r.out, "Obst: \xc3\xa4pfel.txt\n");
}

// The expected output is 2,028,890 bytes long, enough to show a result that is cut off or has
// pieces out of order. The "other" lines in between must leave no trace.
TEST_F(CliSearchTest, WritesLargeResultsWhole) {
    std::string catalog, expected;
    for (int i = 0; i < 60000; ++i) {
        catalog += "\t\tlibrary-file-number-" + std::to_string(i) + ".so\r\n\tother\r\n";
        expected += "Big: library-file-number-" + std::to_string(i) + ".so\n";
    }
    WriteFile(m_dir / "Big.txt", catalog);
    const RunResult r = run({"search", "LIB", path("Big.txt")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a failure doesn't print two texts of two megabytes; the
    // size check before it gives the useful numbers.
    EXPECT_TRUE(r.out == expected);
}

TEST_F(CliSearchTest, StopsAtACatalogThatCannotBeRead) {
    WriteFile(m_dir / "A.txt", "x1\r\n");
    WriteFile(m_dir / "C.txt", "x3\r\n");
    std::filesystem::create_directory(m_dir / "Folder.txt");
    // A FIFO would block the reader for ever, /dev/zero feed it without end.
    ASSERT_EQ(mkfifo(path("Fifo.txt").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", m_dir / "Zero.txt");
    std::vector<std::string> unreadable = {path("Missing.txt"), path("Folder.txt"),
                                           path("Fifo.txt")};
    // /dev/zero is tried only where the memory limit holds, since a CLI that read it would
    // otherwise grow without bound.
    if (!kSanitizedBuild)
        unreadable.push_back(path("Zero.txt"));
    for (const std::string& bad : unreadable) {
        SCOPED_TRACE(bad);
        // The bad file stands between two good ones. The results of A.txt must already be out, and
        // C.txt must not be searched after the error.
        const RunResult r = run({"search", "x", path("A.txt"), bad, path("C.txt")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "A: x1\n");
        EXPECT_EQ(r.err, "Cannot open file " + bad + "\n");
    }
}

// A catalog's text ends at its first NUL: the search reads no further. Here the
// NUL is followed by 64 GiB (a sparse file), which a search that read on would
// not hold in the gigabyte the test allows.
TEST_F(CliSearchTest, ReadsNoFurtherThanTheFirstNul) {
    if (kSanitizedBuild)
        GTEST_SKIP() << "needs the memory limit of a build without a sanitizer";
    WriteFile(m_dir / "Sparse.txt", "lib1\r\n\tlib2\0lib3\r\n"s);
    // truncate makes the file longer without writing data. The cast comes before the shift because
    // 64 << 30 doesn't fit in a 32-bit int; the result is 68,719,476,736 bytes.
    ASSERT_EQ(truncate(path("Sparse.txt").c_str(), off_t(64) << 30), 0);
    WriteFile(m_dir / "After.txt", "lib4\r\n");
    const RunResult r = run({"search", "lib", path("Sparse.txt"), path("After.txt")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // "lib3" stands behind the NUL and must be missing. The NUL ends only its own catalog, so
    // After.txt is still searched.
    EXPECT_EQ(r.out, "Sparse: lib1\nSparse: lib2\nAfter: lib4\n");
}

TEST_F(CliSearchTest, WrongArgumentsGiveTheUsage) {
    WriteFile(m_dir / "A.txt", "x\r\n");
    // In the second row "x" is the term and no catalog follows; in the fourth "y" belongs to --and
    // and "x" is the term, so a catalog is missing again. The last row names a catalog that
    // exists, which leaves the unknown option as the only mistake.
    const std::vector<std::vector<std::string>> wrong = {
        {"search"},
        {"search", "x"},
        {"search", "--and"},
        {"search", "--and", "y", "x"},
        {"search", "--bogus", "x", path("A.txt")},
    };
    for (const auto& words : wrong) {
        std::string trace;
        for (const std::string& w : words)
            trace += w + " ";
        SCOPED_TRACE(trace);
        const RunResult r = run(words);
        // Status 2 sets a wrong call apart from a catalog that can't be read, which gives 1. The
        // usage goes to the error output, so a script reading the results never takes it for one.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: vaultry-cli search [--unicode-case] [--long] [--and TERM2]"),
                  std::string::npos);
    }
}

} // namespace
