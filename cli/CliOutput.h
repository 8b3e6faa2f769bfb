// What vaultry-cli prints. Names, labels and notes come from disks and files that
// anybody may have written: on a terminal their control characters are shown
// escaped ("\x1b", terminalText), so that no name can move the cursor, retitle
// the window or hide a line; a pipe or a file gets the bytes as they are, so that
// scripts and the search's output see exactly what the catalogs hold.
#pragma once

#include "core/text/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

namespace vaultry {

// True when the stream is a terminal.
[[nodiscard]] inline bool isTerminal(FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

// The text as it is to be written to the stream: escaped for a terminal.
[[nodiscard]] inline std::string shownOn(FILE* stream, std::string_view text) {
    return isTerminal(stream) ? terminalText(text) : std::string(text);
}

// The same for text of many lines: each line escaped, the line feeds kept.
[[nodiscard]] inline std::string linesShownOn(FILE* stream, std::string_view text) {
    if (!isTerminal(stream))
        return std::string(text);
    std::string shown;
    shown.reserve(text.size());
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        shown += terminalText(text.substr(at, end - at));
        if (end < text.size())
            shown += '\n';
        at = end + 1;
    }
    return shown;
}

// Writes the text and a line feed to the stream, escaped for a terminal.
inline void printLine(FILE* to, std::string_view text) {
    std::string line = shownOn(to, text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), to);
}

} // namespace vaultry
