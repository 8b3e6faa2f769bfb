// Renaming and deleting catalog files. Both stay inside the catalog folder: a
// name that CatalogNameStaysInFolder refuses is refused here, the way a file
// system refuses a forbidden file name, and the caller shows its usual failure.
#pragma once

#include <string>

namespace vaultry {

// True when a catalog file of that name exists: the name stays in the catalog
// folder and something other than a folder lies at CatalogPath(name). A name
// holding '/' or a NUL byte has no catalog file.
[[nodiscard]] bool CatalogFileExists(const std::string& name);

// Renames the catalog file of oldName to that of newName (CatalogPath of each).
// Renaming a catalog to its own name succeeds and changes nothing. Never replaces
// an existing entry of the new name. A read-only catalog may be renamed. Returns
// false, changing nothing, when either name leaves the catalog folder, the old
// file is gone, the new name is taken, or the file system refuses.
[[nodiscard]] bool RenameCatalogFile(const std::string& oldName, const std::string& newName);

// Deletes the catalog file of the name. Returns false, deleting nothing, when the
// name leaves the catalog folder, the file is missing or a folder, or the file is
// read-only (no write bit in its mode, judged also when running as root).
[[nodiscard]] bool DeleteCatalogFile(const std::string& name);

} // namespace vaultry
