// Catalog names: a catalog is named by its file name in the catalog folder
// without the extension ".txt", and the name check of the dialogs.
#pragma once

#include <string>
#include <string_view>

namespace vaultry {

// The extension every catalog file has and every catalog path is formed with.
inline constexpr std::string_view kCatalogExtension = ".txt";

// True when the text may be used as a catalog name or as the catalog filter: it
// holds none of the nine characters \ / : * ? " < > |. An empty text, blanks, dots
// and names of any length pass. The dialogs only warn about a refused name.
[[nodiscard]] bool isValidCatalogName(std::string_view text);

// True when the name's catalog file lies directly in the catalog folder: the name
// holds no '/' and no NUL byte. Writing, renaming and deleting refuse any other
// name, as a file system refuses a forbidden file name.
[[nodiscard]] bool catalogNameStaysInFolder(std::string_view name);

// The catalog name of a file name or path: the part after the last '/', without a
// final ".txt".
[[nodiscard]] std::string_view catalogNameOfFile(std::string_view path);

} // namespace vaultry
