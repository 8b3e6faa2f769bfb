// What an Update changed: the entries of the new tree that the old one lacks
// (added), those of the old tree the new one lacks (removed), and, where both
// trees have attributes, the entries of both whose size or modification time
// (or kind) differ (changed).
#pragma once
#include "core/catalog/CatalogTree.h"

#include <cstdint>
#include <string>

namespace vaultry {

struct TreeChanges {
    int64_t added = 0;
    int64_t removed = 0;
    // Entries in both trees whose kind differs, or that are no folders and whose
    // size or modification time differ. A folder whose content changed is not
    // counted itself: what changed inside it is.
    int64_t changed = 0;
    // One line per changed entry, each ended by CR LF: "- path" for every removed
    // entry in the old tree's order, then "+ path" for every added one and
    // "* path" for every changed one, in the new tree's order. A path is the
    // entry's names below the scanned folder, each after a '/'
    // ("/Photos/2019/a.jpg"). An added or removed folder lists every entry inside
    // it too.
    std::string list;

    // True when nothing was added, removed or changed.
    [[nodiscard]] bool none() const { return added == 0 && removed == 0 && changed == 0; }
};

// Compares the trees by path, names byte for byte (a name whose case changed is
// removed and added). A moved or renamed entry is removed at its old path and
// added at its new one. Linear in the sizes of both trees (one hash lookup per
// node of the new tree).
[[nodiscard]] TreeChanges compareTrees(const CatalogTree& before, const CatalogTree& after);

} // namespace vaultry
