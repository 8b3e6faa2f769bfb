// The attributes file of a catalog: the kind, size and modification time of every
// entry, in the catalog's line order, in "<name>.atr" beside "<name>.txt". The
// catalog file itself never changes: a catalog without attributes (older, written
// by hand or by another tool) works as ever, and the catalog list shows "*.txt"
// only.
//
// The file names the catalog it was written for by the catalog's size, line count
// and the hash of its bytes; a reader takes the attributes only for exactly that
// catalog, so a file left by a save that stopped between the two, or one copied
// beside another catalog, is passed over and never read as another catalog's.
// docs/catalog-format.md describes the format.
#pragma once

#include "core/catalog/CatalogFormat.h"
#include "core/catalog/CatalogTree.h"
#include "core/catalog/EntryAttributes.h"
#include "core/io/PathWalk.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vaultry {

// The attributes file of a catalog file: the path with its ".txt" replaced by
// ".atr" (".atr" appended when it doesn't end in ".txt"). The name is as long as
// the catalog's, so every catalog name that fits the file system fits here too.
[[nodiscard]] std::string attributesPathOf(const std::string& catalogPath);

// The text part at the start of an attributes file: the catalog it belongs to
// and the totals of its entries.
struct AttributesSummary {
    CatalogStamp catalog;
    int64_t files = 0;      // entries that are no folders (files, links, others)
    int64_t folders = 0;    // folders
    uint64_t totalSize = 0; // the sum of the sizes of the entries that are no folders
};

// Writes the attributes of every node of the tree (which must have them) to
// path, replacing the file atomically, naming the catalog file whose stamp is
// given. Throws VaultryError when it can't be written.
// By the rules of links (PathWalk.h); a new file gets the mode, owner and group
// of catalogFile when given (the catalog's), a replaced one keeps its own.
void writeAttributes(const std::string& path, const CatalogTree& tree, const CatalogStamp& catalog,
                     const LinkRules& rules = {}, const struct stat* catalogFile = nullptr);

// Reads the text part of the attributes file at path; false when it is missing,
// unreadable or not an attributes file of this version.
[[nodiscard]] bool readAttributesSummary(const std::string& path, AttributesSummary& summary);

// The summary of the attributes beside the catalog file, when they were written
// for exactly that file (its size and the hash of its bytes, which reads it
// once); nothing otherwise.
[[nodiscard]] std::optional<AttributesSummary> attributesOfCatalog(const std::string& catalogPath);

// Reads the catalog file into the tree as loadFromFile does (same hook, same
// failures), and the attributes beside it when they belong to it: they are read,
// and the catalog hashed, on a second thread while this one reads the catalog.
// Returns whether the tree has attributes afterwards. A failed or aborted load
// throws as loadFromFile does and leaves the tree without attributes.
// When opened is given, it receives the stamp of the catalog file as it was read;
// marks, where its lines start (loadFromFile).
bool loadCatalogWithAttributes(CatalogTree& tree, const std::string& catalogPath,
                               FileStamp* opened = nullptr, std::vector<LineMark>* marks = nullptr);

// Saves the tree as the catalog file at path (saveToFile, with its poll) and then,
// when the tree has attributes, its attributes beside it, so that the two are one
// pair: whatever stops the save in between leaves attributes that name the
// catalog before, which readers pass over. A tree without attributes leaves no
// attributes file beside the catalog (an old one would name another content).
// Throws what saveToFile throws; attributes that can't be written don't undo the
// catalog and are reported by the return value (false).
bool saveCatalogAndAttributes(const CatalogTree& tree, const std::string& path,
                              const std::function<void()>& poll = {}, const LinkRules& rules = {});

// Writes the attributes of the tree beside the catalog file at path, which holds
// what saving the tree writes (an Update that found the catalog unchanged). False
// when they can't be written.
bool writeAttributesOfTree(const CatalogTree& tree, const std::string& path,
                           const LinkRules& rules = {});

// The attributes of the lines that start at the given byte offsets (ascending)
// of the catalog file, in that order; false when the file has no attributes that
// belong to it, or an offset starts no line. When expected is given, the file
// must still be that content (a search's stamp).
[[nodiscard]] bool attributesAtOffsets(const std::string& catalogPath,
                                       const std::vector<uint64_t>& offsets,
                                       std::vector<EntryAttributes>& found,
                                       const FileStamp* expected = nullptr);

namespace detail {
// The fewest entries a part of an attributes file holds (a file names at most 16
// parts, which readers decode on several threads); the tests make it small, so
// that small files have parts. Set it only while nothing writes attributes.
inline uint64_t attributesPartEntries = uint64_t(1) << 16;
} // namespace detail

} // namespace vaultry
