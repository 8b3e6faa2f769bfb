// UTF-8 over raw bytes. Entry names are bytes as the kernel returns them; these
// rules tell valid UTF-8 apart without changing a byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vaultry {

// Length of the well-formed UTF-8 sequence that starts at text[at] (1 for an
// ASCII byte), or 0 when none starts there: a stray continuation byte, a
// truncated or overlong sequence, a surrogate, anything above U+10FFFF.
[[nodiscard]] std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

// True when the bytes are well-formed UTF-8 throughout (an empty text too).
[[nodiscard]] bool isUtf8(std::string_view text);

// The first maxChars characters (UTF-8 code points) of the text, never cutting a
// character in two. A byte that does not start a valid sequence counts as one
// character.
[[nodiscard]] std::string firstCharacters(std::string_view text, std::size_t maxChars);

// The text as a terminal may be given it: every byte that would act on the
// terminal instead of showing (the C0 controls, DEL, the C1 controls U+0080 to
// U+009F) and every byte that is not part of valid UTF-8 (an 8-bit terminal reads
// 0x9B as a control) written as "\x" and two hex digits ("\x1b"), as ls writes
// names for a terminal. Everything else stays as it is.
[[nodiscard]] std::string terminalText(std::string_view text);

} // namespace vaultry
