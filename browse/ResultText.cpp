/*
 * Splits result lines and compares names for the result jump, lower-casing the wanted name once so
 * that a walk over many candidates converts only the candidates.
 */
#include "browse/ResultText.h"

namespace vaultry {

bool IsUtf8Text(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        size_t len;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false; // a continuation byte, C0, C1 or F5 and above
        }
        if (size_t(end - p) < len)
            return false;
        for (size_t i = 1; i < len; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // The lead byte alone can't rule these out: E0 81 81 decodes to 0x41, an overlong "A", and
        // ED A0 80 to the surrogate 0xD800.
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += len;
    }
    return true;
}

bool SplitResultLine(std::string_view line, ResultLineParts& parts) {
    const size_t at = line.find(": ");
    if (at == std::string_view::npos)
        return false;
    parts.catalog = line.substr(0, at);
    // Later separators stay in the entry: "a: b: c" gives "a" and "b: c". An entry may be empty,
    // since at + 2 is at most the line's size.
    parts.text = line.substr(at + 2, kResultTextLimit);
    return true;
}

// m_utf8 reads m_ascii, so m_ascii must stay declared before it in the class.
NameMatcher::NameMatcher(std::string_view name)
    : m_folded(FoldAsciiText(name)), m_ascii(IsAsciiText(name)),
      m_utf8(m_ascii || IsUtf8Text(name)) {
    if (m_utf8)
        m_lower = QString::fromUtf8(name.data(), qsizetype(name.size())).toLower();
}

bool NameMatcher::MatchesUnicode(std::string_view candidate) const {
    // Matches has already tried the ASCII folding, so false is final here.
    if (!m_utf8 || !IsUtf8Text(candidate))
        return false;
    return QString::fromUtf8(candidate.data(), qsizetype(candidate.size())).toLower() == m_lower;
}

} // namespace vaultry
