// Duplicates across disks: the files of a set of catalogs that have the same
// name and the same size in different places, grouped, the groups that waste the
// most space first. Found with one hash lookup per file, so the work grows with
// the number of entries, not with its square.
#pragma once

#include "core/catalog/CatalogFormat.h"
#include "core/catalog/CatalogTree.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vaultry {

// One file of a group: its catalog (an index into the catalogs searched), its
// line in that catalog (line i is node i) and where that line starts in the file.
struct DuplicateMember {
    uint32_t catalog = 0;
    uint32_t line = 0;
    uint64_t offset = 0;
};

// Files of one name and size; at least two.
struct DuplicateGroup {
    std::string name;
    uint64_t size = 0;
    uint32_t firstMember = 0; // into DuplicateSearch::members
    uint32_t memberCount = 0;
    // The space the copies beyond the first take.
    [[nodiscard]] uint64_t wasted() const { return size * (memberCount - 1); }
};

struct DuplicateSearch {
    std::vector<std::string> catalogs; // the catalog files searched, in the order given
    std::vector<FileStamp> stamps;     // each as it was read
    // The catalogs that have no attributes of their own (sizes not recorded):
    // passed over.
    std::vector<uint32_t> withoutAttributes;
    // Largest wasted space first; equal waste by larger size, then by name.
    std::vector<DuplicateGroup> groups;
    // Group by group; within a group in the order of the catalogs, then of their
    // lines.
    std::vector<DuplicateMember> members;
    // The catalogs' trees, when the search was asked to keep them (memberPath).
    std::vector<std::unique_ptr<CatalogTree>> trees;
};

struct DuplicateOptions {
    // Called on the calling thread every few milliseconds while the catalogs are
    // read and grouped; it stops the search by throwing (the silent abort), which
    // passes on once every thread has ended.
    std::function<void()> poll;
    // Threads that read and group the catalogs; 0: duplicateThreadCount().
    int threads = 0;
    // Keeps the trees in the result, for memberPath.
    bool keepTrees = false;
};

// The threads a duplicates search uses when given 0: VAULTRY_THREADS when it is
// set (as for the search), else one per processor, at most 16.
[[nodiscard]] int duplicateThreadCount(int threads = 0);

// Finds the duplicates among the files of the catalog files. Only files (no
// folders, links or other entries) of a size above 0 count: empty files waste
// nothing. Throws "Cannot open file %s" (and what a load throws) for a catalog
// that can't be read.
[[nodiscard]] DuplicateSearch findDuplicates(const std::vector<std::string>& catalogFiles,
                                             const DuplicateOptions& options = {});

// The path of a member below the scanned folder, as the change report writes it
// ("/Videos/holiday.mp4"); needs the trees (keepTrees).
[[nodiscard]] std::string memberPath(const DuplicateSearch& search, const DuplicateMember& member);

// The paths of many members: each catalog's folder paths are built once, so a
// path costs its own bytes.
class MemberPaths {
public:
    // The search must keep its trees, and outlive this. Builds the folder paths
    // of every catalog, on a few threads.
    explicit MemberPaths(const DuplicateSearch& search);
    // Appends the member's path to out. Only reads: several threads may call it.
    void append(std::string& out, const DuplicateMember& member) const;

private:
    struct Folders {
        std::vector<uint32_t> parentPath; // per node: its parent's path, or none
        std::string bytes;                // the folders' paths, one after the other
        std::vector<uint64_t> starts;     // path i is bytes[starts[i], starts[i + 1])
    };
    void build(uint32_t catalog);

    const DuplicateSearch& m_search;
    std::vector<Folders> m_folders;
};

} // namespace vaultry
