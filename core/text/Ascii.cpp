/*
 * Folds a copy byte by byte, so the length never changes.
 */
#include "core/text/Ascii.h"

namespace vaultry {

std::string foldAsciiText(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        c = foldAscii(c);
    return folded;
}

} // namespace vaultry
