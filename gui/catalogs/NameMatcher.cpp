/*
 * Prepares the name once, folded and lower-cased, so that each comparison converts the candidate
 * alone; matchesUnicode is the last step of matches, after its ASCII tests.
 */
#include "gui/catalogs/NameMatcher.h"

#include "core/text/Utf8.h"

namespace vaultry {

// m_utf8 is computed from m_ascii, so m_ascii must stay declared before it.
NameMatcher::NameMatcher(std::string_view name)
    : m_folded(foldAsciiText(name)), m_ascii(isAsciiText(name)), m_utf8(m_ascii || isUtf8(name)) {
    if (m_utf8)
        m_lower = QString::fromUtf8(name.data(), qsizetype(name.size())).toLower();
}

FirstByteSet NameMatcher::firstBytes() const {
    FirstByteSet set;
    if (!m_ascii) {
        set.any = true;
        return set;
    }
    if (m_folded.empty())
        return set; // only an empty name matches an empty one: byte 0
    const auto small = static_cast<unsigned char>(m_folded[0]);
    // For "Readme" first is 'r' (0x72) and second 'R' (0x52); a digit gives the same byte twice.
    set.first = small;
    set.second =
        (small >= 'a' && small <= 'z') ? static_cast<unsigned char>(small - ('a' - 'A')) : small;
    set.high = true;
    return set;
}

bool NameMatcher::matchesUnicode(std::string_view candidate) const {
    if (!m_utf8 || !isUtf8(candidate))
        return false;
    return QString::fromUtf8(candidate.data(), qsizetype(candidate.size())).toLower() == m_lower;
}

} // namespace vaultry
