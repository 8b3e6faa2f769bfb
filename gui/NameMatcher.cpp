/*
 * Compares names regardless of case: the constructor prepares the folded and lowercase forms once,
 * and matchesUnicode refuses a candidate that is not valid UTF-8.
 */
#include "gui/NameMatcher.h"

#include "core/text/Utf8.h"

namespace vaultry {

NameMatcher::NameMatcher(std::string_view name)
    : m_folded(foldAsciiText(name)), m_ascii(isAsciiText(name)), m_utf8(m_ascii || isUtf8(name)) {
    if (m_utf8)
        m_lower = QString::fromUtf8(name.data(), qsizetype(name.size())).toLower();
}

bool NameMatcher::matchesUnicode(std::string_view candidate) const {
    if (!m_utf8 || !isUtf8(candidate))
        return false;
    return QString::fromUtf8(candidate.data(), qsizetype(candidate.size())).toLower() == m_lower;
}

} // namespace vaultry
