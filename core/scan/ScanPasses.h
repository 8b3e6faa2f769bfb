// The passes that turn a folder tree into a catalog tree: the count pass totals
// the entries, the tree pass adds them as nodes, and the sort orders every level
// folders first, then by name in the user's locale with letter case ignored.
//
// Enumeration works on directory descriptors (openat and getdents), so paths
// longer than PATH_MAX work. Symbolic links are recorded as files and never
// followed; a folder on another file system (a mount point) is recorded without
// children; names beginning with a dot are skipped; an unreadable folder becomes
// a folder without children. A name is trimmed of leading and trailing bytes <= 32
// and every control byte left inside it is stored as '?', while the pass descends
// by the name's real bytes.
#pragma once

#include "core/catalog/CatalogTree.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vaultry {

class Collator;

// The abort poll: called once per folder whose listing opened, before its entries
// are walked. It aborts the pass by throwing (OperationAborted).
using PollHook = std::function<void()>;

// What the count pass saw, kept so that the tree pass need not read the folders
// again. Holds the raw entries of every folder it listed.
class ScanRecord {
public:
    ScanRecord();
    ~ScanRecord();
    ScanRecord(const ScanRecord&) = delete;
    ScanRecord& operator=(const ScanRecord&) = delete;
    void clear();
    [[nodiscard]] bool isEmpty() const { return m_root.empty(); }
    // The folder the record was made of.
    [[nodiscard]] const std::string& root() const { return m_root; }

private:
    friend struct RecordAccess;
    struct Entry {
        uint64_t nameOff;
        uint32_t nameLen;
        uint32_t folder; // 1 for a folder
        uint32_t childBegin;
        uint32_t childEnd;
    };
    std::string m_root; // the folder the record was made of
    HugeArray<Entry> m_entries;
    HugeArray<char> m_names;
    uint32_t m_rootBegin = 0;
    uint32_t m_rootEnd = 0;
};

// Count pass over the folder and every folder below it: returns the number of
// entries the tree pass will turn into nodes (0 for an empty or unreadable
// folder). Calls poll once per listed folder. With a record, keeps what it listed
// for addFolderToTree.
[[nodiscard]] int32_t countEntries(const std::string& path, const PollHook& poll,
                                   ScanRecord* record = nullptr);

// Tree pass: adds the folder's entries as children of parent (kNoNode: top level),
// folders with IsFolder true, descending into each sub-folder right after adding
// it, inside an update bracket. Every node raises the tree's addition hook, which
// may abort the pass by throwing. With the record of a count pass over the same
// folder, replays it instead of reading the folders again.
void addFolderToTree(CatalogTree& tree, const std::string& path, NodeId parent,
                     const ScanRecord* record = nullptr);

// The node text of a raw entry name: leading and trailing bytes <= 32 removed,
// control bytes inside turned into '?'.
[[nodiscard]] std::string nodeTextOfName(std::string_view rawName);
// The same, into a buffer the caller reuses.
void assignNodeText(std::string_view rawName, std::string& text);

// Sorts every level of the tree: folders before files, then the names by the
// collator, letter case ignored. Equal names keep a fixed
// order (by their bytes), so the same folder gives the same catalog.
void sortCatalogTree(CatalogTree& tree, const Collator& collator);

} // namespace vaultry
