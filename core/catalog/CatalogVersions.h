// The earlier versions of a catalog that wait in the desktop's trash: those an
// Update replaced and a Delete removed, each with the facts trashed with it, and
// the restore of one of them in place of the catalog as it is now.
#pragma once

#include "core/io/Trash.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vaultry {

// One version of a catalog in the trash.
struct CatalogVersion {
    TrashedFile catalog;
    // Its facts and attributes files, trashed with it; nothing when it went
    // without one.
    std::optional<TrashedFile> facts;
    std::optional<TrashedFile> attributes;
    // The number of entries it holds; -1 when it can't be read.
    int32_t entries = -1;
};

// The versions of the catalog file in the trash, newest first. A facts file
// trashed from beside the catalog within a few seconds after it (never before)
// is its facts; each facts file belongs to one version at most. The same for the
// attributes file.
[[nodiscard]] std::vector<CatalogVersion> catalogVersions(const std::string& catalogFile);

// Restores the version in one step: the catalog file, its facts and attributes
// as they are now go to the trash (so that the restore can be undone the same
// way), and the version's files take their places and leave the trash. A version
// without facts or attributes leaves the catalog without them. Throws VaultryError ("Cannot
// create file %s" and the system's reason), changing nothing, when the catalog
// is read-only, its present content can't be put in the trash, or the version
// can't be put in its place.
void restoreCatalogVersion(const std::string& catalogFile, const CatalogVersion& version);

// The date of a version as it is shown: "2026-12-16 10:20:30".
[[nodiscard]] std::string versionDate(const CatalogVersion& version);

} // namespace vaultry
