#include "gui/common/DisplayText.h"

namespace vaultry {

QString displayText(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string_view shownNameBytes(std::string_view name, bool& cut) {
    cut = name.size() > kShownNameBytes;
    if (!cut)
        return name;
    // Back off over the continuation bytes of a UTF-8 character that the cut
    // would split (at most three), so the part shown decodes as it would whole.
    size_t end = kShownNameBytes;
    for (int i = 0; i < 3 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80; ++i)
        --end;
    return name.substr(0, end);
}

QString shownName(std::string_view name) {
    bool cut = false;
    QString text = displayText(shownNameBytes(name, cut));
    if (cut)
        text += QChar(0x2026); // the ellipsis
    return text;
}

void appendShownName(std::string& path, std::string_view name) {
    bool cut = false;
    path += shownNameBytes(name, cut);
    if (cut)
        path += "\xE2\x80\xA6"; // the ellipsis
}

std::string shownNodePath(std::string_view path) {
    std::string shown;
    for (;;) {
        const size_t slash = path.find('/');
        appendShownName(shown, path.substr(0, slash));
        if (slash == std::string_view::npos)
            return shown;
        shown += '/';
        path.remove_prefix(slash + 1);
    }
}

} // namespace vaultry
