/*
 * Checks and derives catalog names by plain byte searches on string views, without copying text or
 * touching the file system.
 */
#include "core/catalog/CatalogName.h"

namespace vaultry {

bool isValidCatalogName(std::string_view text) {
    return text.find_first_of("\\/:*?\"<>|") == std::string_view::npos;
}

bool catalogNameStaysInFolder(std::string_view name) {
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string_view catalogNameOfFile(std::string_view path) {
    const size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Removes one extension at most, matching case: "a/b.txt.txt" gives "b.txt", and ".txt" gives
    // an empty name.
    if (name.ends_with(kCatalogExtension))
        name.remove_suffix(kCatalogExtension.size());
    return name;
}

} // namespace vaultry
