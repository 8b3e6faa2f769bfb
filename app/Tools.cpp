/*
 * Scans a name byte by byte and stops at the first forbidden one.
 */
#include "app/Tools.h"

namespace vaultry {

bool IsValidCatalogName(std::string_view text) {
    for (const char c : text) {
        // Bytes of multi-byte UTF-8 characters match no case, so accented names pass.
        switch (c) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return false;
        default:
            break;
        }
    }
    return true;
}

} // namespace vaultry
