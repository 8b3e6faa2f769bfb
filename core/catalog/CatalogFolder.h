// The catalog folder: the path of a catalog, the listing of the catalog files a
// filter lets through, and renaming and deleting them. Writing, renaming and
// deleting stay inside the catalog folder: a name that catalogNameStaysInFolder
// refuses is refused here, the way a file system refuses a forbidden file name,
// and the caller shows its usual failure.
#pragma once

#include "core/io/PathWalk.h"

#include <string>
#include <vector>

namespace vaultry {

// The rules of links for the window's writes of catalogs and their facts: a
// catalog that is a link is written through only where the link leads to a file
// inside the catalog folder (PathWalk.h).
[[nodiscard]] LinkRules catalogLinkRules();

// The catalog path of a name: catalogFolder() + name + ".txt". Every catalog file
// is opened, written, renamed, deleted, counted and searched by this path.
[[nodiscard]] std::string catalogPath(const std::string& name);

// Appends the names (without folder) of the entries of the folder that match the
// pattern and are not folders, in the order the folder listing returns them. The
// pattern is a catalog filter followed by "*.txt": '*' stands for any run of
// characters and '?' for any one character, every other character for itself;
// the name must end in exactly ".txt" and the part before it matches without
// regard to letter case. A pattern holding '/' matches nothing. Hidden and
// read-only files are listed like any other; a symbolic link is listed unless it
// leads to a folder. A missing or unreadable folder adds nothing; no failure is
// reported.
void listCatalogFiles(const std::string& folder, const std::string& pattern,
                      std::vector<std::string>& names);

// True when the catalog files of the name can be written at all: the name stays
// in the catalog folder and "<name>.txt" (and so "<name>.vol") fits the file
// system there. A name the file system can't take is refused before any scan.
[[nodiscard]] bool catalogNameCanBeWritten(const std::string& name);

// True when a catalog file of that name exists: the name stays in the catalog
// folder and something other than a folder lies at catalogPath(name).
[[nodiscard]] bool catalogFileExists(const std::string& name);

// Renames the catalog file of oldName to that of newName, and its facts and
// attributes files (VolumeFacts.h, CatalogAttributes.h) with it; such files at the
// new name that belonged to no catalog go to the trash. Renaming a catalog to its own name succeeds
// and changes nothing. Never replaces an existing entry of the new name. A read-only catalog may be
// renamed. Returns false, changing nothing, when either name leaves the catalog folder, the old
// file is gone, the new name is taken, or the file system refuses.
[[nodiscard]] bool renameCatalogFile(const std::string& oldName, const std::string& newName);

// Removes the temporary files that catalog saves which died (killed, or stopped
// by a file size limit) left in the folder: removeStaleTemporaryFiles for the
// catalog files "<name>.txt". The catalog list calls it each time it is filled.
// Returns the number of files removed; never fails.
int removeStaleCatalogSaves(const std::string& folder);

// Deletes the catalog file of the name and its facts and attributes files: they
// go to the desktop's trash (Trash.h), so they can be restored, or are removed where no
// trash takes them. Returns false, deleting nothing, when the name leaves the
// catalog folder, the file is missing or a folder, or the file is read-only
// (isReadOnlyMode).
[[nodiscard]] bool deleteCatalogFile(const std::string& name);

// The facts file of the catalog of that name: catalogPath(name) with ".vol" for
// ".txt".
[[nodiscard]] std::string catalogFactsPath(const std::string& name);

} // namespace vaultry
