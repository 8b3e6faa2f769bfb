// The passes that turn a folder tree into a catalog tree: the count pass lists
// and totals the entries, the tree pass adds them as nodes, and every level is
// ordered folders first, then by name in the user's locale with letter case
// ignored.
//
// The count pass reads folders with several threads and keeps what it read in a
// ScanRecord, which the tree pass replays on the calling thread. Given a collator
// it also puts each folder's entries in catalog order as it goes, so the tree pass
// builds the tree sorted and no sort of the whole tree follows.
//
// Enumeration works on directory descriptors (openat and getdents), so paths
// longer than PATH_MAX work, and a folder chain deeper than the open-file limit is
// read whole: folders are reopened by name from an ancestor still held when their
// descriptors had to be given back. Symbolic links are recorded as files and never
// followed; a mount point (of any kind, a bind mount of the same file system too)
// is recorded as a folder without children, and every other folder is entered
// whatever its device number (btrfs subvolumes); names beginning with a dot are
// skipped. A folder is read until the system says it has no more entries: a short
// answer (the kernel cuts a listing short when a signal arrives) is not the end,
// and a call a signal interrupted is made again. A folder that may not be read
// (no permission, a path too long) becomes a folder without children and is
// counted; one that was removed or replaced while the pass ran is passed over. Any
// other failure to read a folder or an entry (a bad sector, a drive pulled, a
// file system gone) fails the pass, or is listed when the caller asks for what
// could be read. A name is trimmed of leading and trailing bytes <= 32 and every
// control byte left inside it is stored as '?', while the pass descends by the
// name's real bytes.
#pragma once

#include "core/Errors.h"
#include "core/catalog/CatalogTree.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vaultry {

class Collator;

// The abort poll of the count pass, called on the thread that runs the pass: at
// least once per folder whose listing opened, and every few milliseconds while
// folders are read, also when one folder takes long. It aborts the pass by
// throwing (OperationAborted).
using PollHook = std::function<void()>;

// A folder or an entry a count pass could not read: its path below the folder the
// pass was run on ("" for that folder itself, "Music/Live" below it), whether it
// is a folder, and the system's error number.
struct ScanProblem {
    std::string path;
    bool folder = true;
    int error = 0;
};

// What a count pass does when a folder or an entry can't be read for a reason
// other than permission (EIO, ENODEV, ENXIO, ENOTCONN, ESTALE, ...).
enum class ReadErrors {
    Fail,   // the pass ends at once with ScanReadError and keeps nothing
    Record, // the pass goes on, keeps what it could read and lists the failures
};

// The failure of a count pass that met a folder or an entry it could not read.
// The message names it and the system's reason: "Cannot read folder
// /media/stick/Photos: Input/output error".
class ScanReadError : public VaultryError {
public:
    ScanReadError(const std::string& message, ScanProblem problem)
        : VaultryError(message), m_problem(std::move(problem)) {}
    [[nodiscard]] const ScanProblem& problem() const { return m_problem; }

private:
    ScanProblem m_problem;
};

// The message of a problem of a pass over root: "Cannot read folder PATH: reason"
// for a folder, "Cannot read PATH: reason" for an entry.
[[nodiscard]] std::string scanProblemMessage(const std::string& root, const ScanProblem& problem);

// The absolute path of a problem of a pass over root.
[[nodiscard]] std::string scanProblemPath(const std::string& root, const ScanProblem& problem);

// How a count pass runs.
struct ScanOptions {
    PollHook poll;
    // When set, each folder's entries are put in catalog order (sortCatalogTree's)
    // as they are listed. Must outlive the pass.
    const Collator* collator = nullptr;
    // Threads that read folders. 0: VAULTRY_THREADS when it is set, else the pass
    // starts with scanThreadCount() and adds readers, up to kMostScanThreads,
    // while they have to wait for the device (see FolderWalk.h).
    unsigned threads = 0;
    // When set, mount points are decided by this mount table text (the format of
    // /proc/self/mountinfo) instead of by the kernel (tests).
    const std::string* mountTable = nullptr;
    // The reading threads run at a lower priority than the calling thread (a nice
    // value 10 higher), so that a window whose thread polls gets the processor at
    // once on a busy machine.
    bool readersYield = false;
    // When set, called by a reading thread after each folder it listed (tests: a
    // slow medium).
    std::function<void()> afterFolderRead;
    // When set, replaces the count of blocks this process has read from its
    // devices, by which the pass tells that its readers wait for the device
    // (tests: a cold medium).
    std::function<uint64_t()> blocksRead;
    ReadErrors readErrors = ReadErrors::Fail;
};

// At most this many folders of each kind of problem are named in a record; all
// are counted.
inline constexpr size_t kNamedProblems = 100;

// When nothing else is said, a count pass starts with one reading thread per
// processor it may run on, at least kDefaultScanThreads (what every machine used
// before) and at most kMostStartThreads.
inline constexpr unsigned kDefaultScanThreads = 8;
inline constexpr unsigned kMostStartThreads = 16;
// The most it adds readers up to while they wait for a cold device: beyond this
// the kernel's own work on every new entry contends more than the waits overlap.
inline constexpr unsigned kMostScanThreads = 32;

// VAULTRY_THREADS when it holds a number from 1 to 64, else 0.
[[nodiscard]] unsigned scanThreadsFromEnvironment();
// The number of threads a count pass starts with: VAULTRY_THREADS when it holds a
// number from 1 to 64, else one per processor within the bounds above.
[[nodiscard]] unsigned scanThreadCount();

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
    // The entries listed so far. The count pass raises it as it goes; its poll may
    // read it meanwhile.
    [[nodiscard]] int32_t entriesFound() const {
        return int32_t(m_found.load(std::memory_order_relaxed));
    }
    // True when the pass that made the record put every folder in catalog order:
    // the tree pass then builds the tree sorted.
    [[nodiscard]] bool isSorted() const { return m_sorted; }
    // The threads the count pass reads folders with; it raises the number as it
    // adds readers, and its poll may read it meanwhile.
    [[nodiscard]] unsigned readingThreads() const {
        return m_threads.load(std::memory_order_relaxed);
    }

    // One listed entry. The name bytes and the children stay where they are
    // until the record is cleared.
    struct Entry {
        const char* name;
        const Entry* children; // the folder's entries, in order; nullptr for none
        uint64_t size;         // as the system tells it (a folder's own size, not a sum)
        int64_t modified;      // seconds since 1970, or kNoTime when not read
        uint32_t nameLen;
        uint32_t childCount : 29;
        uint32_t kind : 2; // EntryKind
        uint32_t folder : 1;
    };
    // The entries of the folder the record was made of.
    [[nodiscard]] const Entry& top() const { return m_top; }

    // The folders the pass recorded without children because they may not be
    // read (EACCES, EPERM) or their path is too long: the first kNamedProblems of
    // them, ordered by path, and how many there were in all.
    [[nodiscard]] const std::vector<ScanProblem>& deniedFolders() const { return m_denied; }
    [[nodiscard]] uint64_t deniedCount() const { return m_deniedCount; }
    // With ReadErrors::Record: the folders and entries that could not be read for
    // another reason (what they held is missing from the record), the first
    // kNamedProblems ordered by path, and how many there were in all.
    [[nodiscard]] const std::vector<ScanProblem>& readErrors() const { return m_readErrors; }
    [[nodiscard]] uint64_t readErrorCount() const { return m_readErrorCount; }

private:
    friend class FolderWalk;
    class Arena;

    std::string m_root;
    Entry m_top{};
    std::vector<std::unique_ptr<Arena>> m_arenas; // the entries and names, per thread
    std::atomic<int64_t> m_found{0};
    std::atomic<unsigned> m_threads{0};
    bool m_sorted = false;
    std::vector<ScanProblem> m_denied;
    uint64_t m_deniedCount = 0;
    std::vector<ScanProblem> m_readErrors;
    uint64_t m_readErrorCount = 0;
};

// Count pass over the folder and every folder below it: returns the number of
// entries the tree pass will turn into nodes (0 for an empty or unreadable
// folder). With a record, keeps what it listed for addFolderToTree. Throws
// VaultryError, keeping nothing, when the system runs out of descriptors or
// memory, and ScanReadError when a folder or an entry can't be read (unless
// options.readErrors asks for the record to list them): a catalog that silently
// lacks entries is never the result.
[[nodiscard]] int32_t countEntries(const std::string& path, const ScanOptions& options,
                                   ScanRecord* record = nullptr);
// The same with the default threads, no sorting and the kernel's mount points.
[[nodiscard]] int32_t countEntries(const std::string& path, const PollHook& poll,
                                   ScanRecord* record = nullptr);

// Tree pass: adds the folder's entries as children of parent (kNoNode: top level),
// folders with IsFolder true, each folder's entries right after it, inside an
// update bracket. Every node raises the tree's addition hook, which may abort the
// pass by throwing. With the record of a count pass over the same folder, replays
// it instead of reading the folders again.
void addFolderToTree(CatalogTree& tree, const std::string& path, NodeId parent,
                     const ScanRecord* record = nullptr);

// The node text of a raw entry name: leading and trailing bytes <= 32 removed,
// control bytes inside turned into '?'.
[[nodiscard]] std::string nodeTextOfName(std::string_view rawName);
// The same, into a buffer the caller reuses.
void assignNodeText(std::string_view rawName, std::string& text);
// The same as a view: the raw name itself when it needs no change (no byte below
// 33 at either end or below 32 inside, the common case), else scratch, filled.
[[nodiscard]] std::string_view nodeTextView(std::string_view rawName, std::string& scratch);

// Sorts every level of the tree: folders before files, then the names by the
// collator, letter case ignored. Equal names keep a fixed
// order (by their bytes), so the same folder gives the same catalog.
void sortCatalogTree(CatalogTree& tree, const Collator& collator);

} // namespace vaultry
