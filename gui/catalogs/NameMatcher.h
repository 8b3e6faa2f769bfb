// The comparison of names with letter case ignored that the result jump and the
// catalog list use: full Unicode lower-casing when both names are valid UTF-8,
// ASCII letters only otherwise.
#pragma once

#include "core/catalog/CatalogTree.h"
#include "core/text/Ascii.h"

#include <QString>

#include <string>
#include <string_view>

namespace vaultry {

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
    [[nodiscard]] inline bool matches(std::string_view candidate) const;

    // The bytes a name that matches can begin with (an empty one with byte 0),
    // for a walk that skips the other names (CatalogTree::findFirstByte): for
    // an ASCII name its first letter in either case and every byte outside ASCII,
    // since a character outside ASCII may lower-case to an ASCII letter; for any
    // other name every byte.
    [[nodiscard]] FirstByteSet firstBytes() const;

private:
    // Matches for a candidate that is not equal with ASCII letters folded.
    [[nodiscard]] bool matchesUnicode(std::string_view candidate) const;

    std::string m_folded; // the name with ASCII letters folded
    QString m_lower;      // the name lower-cased, when it is valid UTF-8
    bool m_ascii = true;  // the name is all ASCII
    bool m_utf8 = true;   // the name is valid UTF-8
};

// ---------------------------------------------------------------------------

inline bool NameMatcher::matches(std::string_view candidate) const {
    const size_t size = candidate.size();
    const size_t nameSize = m_folded.size();
    // Most names of a catalog differ from an ASCII name in their first character;
    // when that character is ASCII it lower-cases to itself or its small letter,
    // which must then be the name's first. One byte decides, by either rule.
    if (m_ascii && size != 0 && static_cast<unsigned char>(candidate[0]) < 0x80 &&
        foldAscii(candidate[0]) != m_folded[0])
        return false;
    if (size == nameSize) {
        // Texts that differ in ASCII letter case only are equal by either rule.
        bool equal = true;
        for (size_t i = 0; i < size && equal; ++i)
            equal = foldAscii(candidate[i]) == m_folded[i];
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
        if (isAsciiText(candidate))
            return false;
    }
    return matchesUnicode(candidate);
}

} // namespace vaultry
