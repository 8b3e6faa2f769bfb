/*
 * Fills a file name or similar argument into a message pattern.
 */
#include "core/Errors.h"

namespace vaultry {

std::string formatMessage(const std::string& pattern, const std::string& arg) {
    std::string out = pattern;
    const size_t at = out.find("%s");
    // A pattern without "%s" comes back unchanged.
    if (at != std::string::npos)
        out.replace(at, 2, arg);
    return out;
}

} // namespace vaultry
