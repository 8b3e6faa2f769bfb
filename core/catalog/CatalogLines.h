// The rules by which a catalog file's bytes become lines, in one place for every
// reader of catalog files: the loader, the search's block reader and the path of
// a search result's node.
//
// A line ends at CR, LF or CR LF (isLineEndByte, findLineEnd in text/ByteScan.h);
// the text of a file ends at its first NUL byte; a line's level is the number of
// TAB and blank bytes it begins with, and the rest is the node's text.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace vaultry {

// True for a byte that counts towards a line's level.
[[nodiscard]] inline bool isIndentByte(char c) {
    return c == '\t' || c == ' ';
}

// The level of the line in [p, end): the TAB and blank bytes it begins with.
[[nodiscard]] inline size_t indentOf(const char* p, const char* end) {
    size_t d = 0;
    while (p + d < end && isIndentByte(p[d]))
        ++d;
    return d;
}
[[nodiscard]] inline size_t indentOf(std::string_view line) {
    return indentOf(line.data(), line.data() + line.size());
}

// Where the text of n bytes read from a catalog file ends: at the first NUL
// byte, or after the n bytes (n) when they hold none.
[[nodiscard]] inline size_t textEndIn(const char* p, size_t n) {
    const void* nul = std::memchr(p, '\0', n);
    return nul ? size_t(static_cast<const char*>(nul) - p) : n;
}

} // namespace vaultry
