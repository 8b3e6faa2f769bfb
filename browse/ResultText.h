// The text rules of the result list and the result jump: telling ASCII and UTF-8
// bytes apart, splitting a result line into its catalog and its entry, and the
// jump's comparison of names with letter case ignored.
#pragma once

#include "browse/SearchCatalog.h"

#include <QString>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vaultry {

// The jump looks at no more than this many bytes of a result line's entry.
inline constexpr size_t kResultTextLimit = 1000;

// True when every byte is below 0x80 (an empty text too). Inline: the jump's
// walk asks it of a million names.
[[nodiscard]] inline bool IsAsciiText(std::string_view text);

// True when the bytes are well-formed UTF-8: no stray continuation byte, no
// truncated or overlong sequence, no surrogate, nothing above U+10FFFF.
[[nodiscard]] bool IsUtf8Text(std::string_view text);

// A result line "catalog: entry" split at its first colon-and-blank: the catalog
// part before it and the text part after it, cut to kResultTextLimit bytes. The
// views point into the line. Returns false, and leaves parts alone, when the line
// holds no colon-and-blank.
struct ResultLineParts {
    std::string_view catalog;
    std::string_view text;
};
[[nodiscard]] bool SplitResultLine(std::string_view line, ResultLineParts& parts);

// Compares names with one given name, letter case ignored. When both texts are
// valid UTF-8 they are lower-cased by the full Unicode rules (so "Été.txt" equals
// "été.txt" and "README" equals "readme"); when either is not, only the ASCII
// letters A to Z are folded and every other byte must be the same.
class NameMatcher {
public:
    explicit NameMatcher(std::string_view name);

    // True when the candidate equals the name, letter case ignored. Costs a scan of
    // the candidate's bytes; builds a QString only for a candidate that is not
    // ASCII.
    [[nodiscard]] inline bool Matches(std::string_view candidate) const;

private:
    // Matches for a candidate that is not equal with ASCII letters folded.
    [[nodiscard]] bool MatchesUnicode(std::string_view candidate) const;

    std::string m_folded; // the name with ASCII letters folded
    QString m_lower;      // the name lower-cased, when it is valid UTF-8
    bool m_ascii = true;  // the name is all ASCII
    bool m_utf8 = true;   // the name is valid UTF-8
};

// ---------------------------------------------------------------------------

inline bool IsAsciiText(std::string_view text) {
    // Whole words, the last one overlapping the one before; shorter texts in two
    // overlapping halves. No loop over single bytes but for texts of 0 to 3.
    constexpr uint64_t kHigh8 = 0x8080808080808080ull;
    constexpr uint32_t kHigh4 = 0x80808080u;
    const char* p = text.data();
    const size_t n = text.size();
    if (n >= 8) {
        uint64_t any = 0;
        uint64_t word;
        for (size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&word, p + i, 8);
            any |= word;
        }
        std::memcpy(&word, p + n - 8, 8);
        return ((any | word) & kHigh8) == 0;
    }
    if (n >= 4) {
        uint32_t a;
        uint32_t b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        return ((a | b) & kHigh4) == 0;
    }
    unsigned char any = 0;
    for (size_t i = 0; i < n; ++i)
        any |= static_cast<unsigned char>(p[i]);
    return any < 0x80;
}

inline bool NameMatcher::Matches(std::string_view candidate) const {
    const size_t size = candidate.size();
    const size_t nameSize = m_folded.size();
    // Most names of a catalog differ from an ASCII name in their first character;
    // when that character is ASCII it lower-cases to itself or its small letter,
    // which must then be the name's first. One byte decides, by either rule.
    if (m_ascii && size != 0 && static_cast<unsigned char>(candidate[0]) < 0x80 &&
        FoldAscii(candidate[0]) != m_folded[0])
        return false;
    if (size == nameSize) {
        // Texts that differ in ASCII letter case only are equal by either rule.
        bool equal = true;
        for (size_t i = 0; i < size && equal; ++i)
            equal = FoldAscii(candidate[i]) == m_folded[i];
        if (equal)
            return true;
    }
    if (m_ascii) {
        // A character outside ASCII lower-cases to an ASCII one only when its
        // UTF-8 form is longer (the Kelvin sign, three bytes, becomes "k"), and
        // every character, at most four bytes long, lower-cases to at least one.
        // A candidate equal to an ASCII name is thus no shorter than the name and
        // at most four times as long (one unsigned comparison checks both).
        if (size - nameSize > 3 * nameSize)
            return false;
        // Two ASCII texts compare by the ASCII rule alone.
        if (IsAsciiText(candidate))
            return false;
    }
    return MatchesUnicode(candidate);
}

} // namespace vaultry
