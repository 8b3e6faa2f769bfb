// Unicode simple case folding over UTF-8 bytes: every letter mapped to one form
// of its own, the same in every locale (ICU's default folding, without the Turkic
// dotted and dotless i rules). "Ä" and "ä" fold alike, so do "Ω", "ω" and the ohm
// sign, "ẞ" and "ß"; "İ" folds to itself, and "ß" stays one letter (never "ss").
// The search uses it when the user asks for every letter's case to be ignored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vaultry {

// The simple case folding of a code point; a code point without one is returned
// as it is.
[[nodiscard]] char32_t foldCodePoint(char32_t c);

// The code point of the well-formed UTF-8 sequence of len bytes at text[at]
// (len from utf8SequenceLength, at least 1).
[[nodiscard]] char32_t decodeUtf8(std::string_view text, std::size_t at, std::size_t len);

// Appends the UTF-8 form of the code point (at most U+10FFFF, no surrogate).
void appendUtf8(std::string& out, char32_t c);

// Appends the text with every character folded. The text must be valid UTF-8
// (isUtf8); a byte that starts no valid sequence is copied as it is.
void appendCaseFolded(std::string_view text, std::string& out);

// Every code point whose folding equals that of c, c itself included, in
// ascending order: {"A", "a"}, {"K", "k", KELVIN SIGN}, {"ß", "ẞ"}, {"İ"}.
[[nodiscard]] std::vector<char32_t> caseVariants(char32_t c);

} // namespace vaultry
