// Listing the catalog files of a folder: the names that the catalog list shows.
#pragma once

#include <string>
#include <vector>

namespace vaultry {

// True when the file name matches the pattern as the catalog list matches names:
// '*' stands for any run of characters and '?' for any one character; every other
// character stands for itself. When the pattern ends in ".txt", the name must end
// in exactly ".txt" (the extension every catalog path is formed with) and the part
// before it matches without regard to letter case; otherwise the whole name
// matches without regard to case. A pattern holding '/' matches nothing.
[[nodiscard]] bool MatchesCatalogPattern(const std::string& name, const std::string& pattern);

// Appends the names (without folder) of the entries of the folder that match the
// pattern and are not folders, in the order the folder listing returns them.
// Hidden and read-only files are listed like any other; a symbolic link is listed
// unless it leads to a folder. A missing or unreadable folder adds nothing; no
// failure is reported.
void ListCatalogFiles(const std::string& folder, const std::string& pattern,
                      std::vector<std::string>& texts);

} // namespace vaultry
