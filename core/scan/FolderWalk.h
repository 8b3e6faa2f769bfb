// The count pass's reading of a folder tree with several threads (internal to the
// scan; ScanPasses.h is the interface).
//
// Each worker thread reads folders depth first from a stack of its own, lists each
// one into a ScanRecord block of its own, orders it when asked, and pushes its
// sub-folders. A thread that runs out of folders waits at a shared stack, which
// the others fill with the oldest (largest) parts of their stacks when they see
// it wait. The calling thread waits and runs the poll. A folder is opened by name
// relative to its parent's
// descriptor, which stays open until the last of its sub-folders is opened; when
// more descriptors would be held than the open-file limit allows, a folder's
// descriptor is given back at once and its sub-folders reopen it by name from the
// nearest ancestor still held (or from the root's descriptor, held throughout).
//
// Mount points are known from the mount table, read once: the walk follows their
// paths down by the names it descends by, so deciding costs no system call.
//
// How many threads read is chosen by what the medium does, not by what it says it
// is (loop, virtual and USB devices all call themselves rotational): the walk
// starts with scanThreadCount(), and while its readers have had to read blocks
// from the device since the last look (the process's block reads, getrusage), the
// calling thread doubles them, up to kMostScanThreads. A warm walk reads nothing
// from the device and keeps its threads; on a cold one each reader mostly waits
// for its folder's blocks, and more of them keep more reads in flight. A number
// given by the caller or VAULTRY_THREADS is kept as it is.
#pragma once

#include "core/io/FileIo.h"
#include "core/scan/MountTable.h"
#include "core/scan/ScanPasses.h"
#include "core/scan/WindowsAttributes.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vaultry {

// Stable memory for a record's entries and names: blocks that never move, filled
// by one thread.
class ScanRecord::Arena {
public:
    Arena() = default;
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Room for n objects of T, aligned for T; stays valid until the arena goes.
    template <typename T> T* allocate(size_t n) {
        return static_cast<T*>(allocateBytes(n * sizeof(T), alignof(T)));
    }

private:
    void* allocateBytes(size_t bytes, size_t align);

    struct Block {
        char* data;
        size_t size;
    };
    std::vector<Block> m_blocks; // mapped in huge pages where the kernel has them
    char* m_next = nullptr;
    size_t m_left = 0;
};

class FolderWalk {
public:
    FolderWalk(const std::string& root, const ScanOptions& options, ScanRecord& record);
    ~FolderWalk();
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    // Reads the whole tree into the record. Rethrows what the poll or a worker
    // threw, after every thread has stopped and every descriptor is closed.
    void run();

private:
    using Entry = ScanRecord::Entry;

    // A listed folder with sub-folders. Lives until the walk ends, so that a
    // folder below it can always name its way down.
    struct Folder {
        Folder(Folder* parent, const Entry* entry, uint32_t pending, MountPoints::Place place)
            : parent(parent), entry(entry), pending(pending), place(place) {}
        Folder* const parent;     // nullptr for the root
        const Entry* const entry; // its entry in the parent's block; nullptr for the root
        // Open while sub-folders are pending and the budget allows; -1 while given
        // back. Set and cleared under m_mutex; a task of a pending sub-folder may
        // read it without the lock, since it can't close before that task is done.
        std::atomic<int> fd{-1};
        std::atomic<uint32_t> pending;  // sub-folders not opened yet
        uint32_t pins = 0;              // reopens starting at it; under m_mutex
        const MountPoints::Place place; // where it lies among the mount points
    };
    // A folder to read: the entry of a folder in a listed parent.
    struct Task {
        Folder* parent; // nullptr for the root
        Entry* entry;
    };
    struct Worker;

    void workerLoop(Worker& worker);
    // The next task for the worker: its own, else one from the shared stack
    // (waiting for one). False when the walk is over.
    bool nextTask(Worker& worker, Task& task);
    // Moves the oldest half of the worker's tasks to the shared stack when another
    // worker waits for work.
    void shareTasks(Worker& worker);
    void readFolder(Worker& worker, const Task& task);
    // Opens the task's folder; -1 with error set when it can't be opened for a
    // reason of its own (gone, no permission, replaced by a link, a read error).
    // Throws when the process ran out of descriptors or memory.
    int openFolder(const Task& task, int& error);
    // The parent reopened by name from its nearest ancestor still held (or from
    // the root's path), then the task's folder opened in it.
    int reopenAndOpen(const Task& task, int& error);
    // Opens the folder below start (an open descriptor) by the names of the
    // folders of the chain, top down; -1 on failure (errno set).
    static int openDown(int start, const std::vector<const Folder*>& chain);
    // After a task opened (or failed to open) its folder.
    void subFolderOpened(Folder* parent);
    // Closes the folder's descriptor once nothing needs it; under m_mutex.
    void closeIfDone(Folder* folder);
    // Takes a descriptor into the budget of those held; false when it is spent.
    bool takeFromBudget();
    [[noreturn]] void failToOpen(const Task& task, int error) const;
    [[nodiscard]] std::string pathOf(const Folder* folder, const Entry* entry) const;
    // The path below the root ("" for the root itself).
    [[nodiscard]] std::string relativePathOf(const Folder* folder, const Entry* entry) const;
    // A folder or an entry that couldn't be read: passed over when it changed
    // meanwhile, kept in the lists when it may not be read (or when the options
    // ask for read errors to be listed); throws otherwise.
    void noteProblem(ScanProblem problem);
    // Moves the lists of problems into the record, ordered by path.
    void keepProblems();
    // Makes n more workers (before their threads start).
    void addWorkers(unsigned n, unsigned most);
    // Adds readers, up to most, when the process read blocks from its devices
    // since the last look (blocksRead is the count now); under m_mutex. Lowers
    // most to the threads there are when no more can be started.
    void addReadersIfWaiting(std::vector<std::thread>& threads, uint64_t blocksRead,
                             unsigned& most);
    void stopWorkers(std::vector<std::thread>& threads);
    void finish(); // after the threads: closes what is still open

    const std::string& m_rootPath;
    const ScanOptions& m_options;
    ScanRecord& m_record;
    MountPoints m_mounts; // inside the root, from the mount table read once
    FileHandle m_rootDir; // the root, open while the walk runs
    // The Windows hidden and system attributes, where the file system tells them.
    WindowsAttributes m_attributes;
    std::vector<std::unique_ptr<Worker>> m_workers;

    std::mutex m_mutex;
    std::condition_variable m_workReady; // shared tasks, or the walk ended
    std::condition_variable m_progress;  // the walk ended (the caller waits on it)
    std::vector<Task> m_shared;          // tasks for whichever worker waits
    std::atomic<unsigned> m_waiting{0};  // workers waiting for shared tasks
    unsigned m_running = 0;              // workers not waiting; under m_mutex
    bool m_done = false;                 // no task left anywhere
    bool m_stop = false;                 // the poll or a worker failed; under m_mutex
    std::atomic<bool> m_stopping{false}; // m_stop, for a look between two folders
    std::exception_ptr m_failure;
    std::atomic<size_t> m_held{0};     // descriptors kept for sub-folders to open
    size_t m_budget = 0;               // at most this many
    std::atomic<uint64_t> m_listed{0}; // folders whose listing opened
    uint64_t m_blocksRead = 0;         // at the last look, for addReadersIfWaiting

    std::mutex m_problemMutex; // guards the four below
    std::vector<ScanProblem> m_denied;
    uint64_t m_deniedCount = 0;
    std::vector<ScanProblem> m_readErrors;
    uint64_t m_readErrorCount = 0;
};

} // namespace vaultry
