// The catalog search with every letter's case ignored: how a term is folded,
// where the block scan stops to look at a line (the places of EveryLetterScan),
// and how a line is compared, by Unicode simple case folding where it is valid
// UTF-8 and by ASCII folding where it is not. CatalogSearcher runs it.
#pragma once

#include "core/search/NeedleScan.h"

#include <string>
#include <string_view>

namespace vaultry::detail {

// A term as the search with every letter's case ignored compares it.
struct EveryLetterTerm {
    std::string folded; // the term by Unicode simple case folding
    bool foldedIsAscii = false;
    SearchNeedle foldedNeedle; // the folded term, for lines of ASCII only (when foldedIsAscii)
    SearchNeedle asciiNeedle;  // the term with ASCII letters folded, for lines not valid UTF-8
};

// Where the block scan of that search stops to look at a line: at an ASCII
// occurrence of the folded term, and at the first two bytes of every letter
// outside ASCII that may stand for one of the term's (or, when those are many,
// at every byte outside ASCII). A line without such a place cannot match.
struct EveryLetterScan {
    static constexpr int kMaxPairs = 2;
    bool ascii = false;                       // look for ASCII occurrences of foldedNeedle
    bool asciiHitsMatch = false;              // such an occurrence is a match in any line
    bool anyHigh = false;                     // every byte from 0x80 on is a place to look
    int pairs = 0;                            // else these byte pairs are: a first byte, then
    unsigned char pairFirst[kMaxPairs] = {};  // a second byte that equals
    unsigned char pairSecond[kMaxPairs] = {}; // pairSecond once OR-ed with
    unsigned char pairCase[kMaxPairs] = {};   // pairCase (0x20 joins two forms)
};

// The term as compared: folded by Unicode (it must be valid UTF-8) and by ASCII.
[[nodiscard]] EveryLetterTerm makeLetterTerm(std::string_view term);

// True when the term finds the same lines whichever letters are folded: it is
// ASCII, and no letter outside ASCII folds to one of its letters (as the Kelvin
// sign folds to k).
[[nodiscard]] bool foldsAsAscii(std::string_view term);

// The places the block scan stops at for a term (raw: the term as given). Every
// line that can hold the term has one: a valid line holds a case variant of each
// of the folded term's letters, a line that is not valid holds the term's own
// bytes.
[[nodiscard]] EveryLetterScan makeLetterScan(const EveryLetterTerm& term, std::string_view raw);

// How a line is compared under the rule of every letter.
enum class LineKind { Ascii, Utf8, Other };

// The kind of the line; for a valid line outside ASCII, folded holds it folded.
[[nodiscard]] LineKind foldLine(std::string_view line, std::string& folded);

// True when the term occurs in the line of that kind (foldLine).
[[nodiscard]] bool letterTermIn(const EveryLetterTerm& term, std::string_view line, LineKind kind,
                                std::string_view folded);

// What the scan of every letter stops at.
struct Place {
    enum Kind {
        None,  // nothing before the limit
        Match, // an ASCII occurrence of the scan term that matches in any line
        Look,  // a place whose line must be looked at
        Nul    // a NUL byte: the text ends
    } kind = None;
    const char* at = nullptr;
};

// The first place in [from, limit) where the scan of every letter stops, in text
// order; bytes up to dataEnd may be read. needle is the scan term's foldedNeedle.
[[nodiscard]] Place findPlace(const EveryLetterScan& scan, const SearchNeedle& needle,
                              const char* from, const char* limit, const char* dataEnd);

} // namespace vaultry::detail
