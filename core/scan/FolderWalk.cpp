#include "core/scan/FolderWalk.h"

#include "core/Errors.h"
#include "core/catalog/HugeArray.h"
#include "core/io/FileIo.h"
#include "core/scan/FolderOrder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace vaultry {

namespace {

constexpr size_t kFirstArenaBlock = size_t(256) << 10;
constexpr size_t kArenaBlock = size_t(4) << 20; // two huge pages
constexpr size_t kDentsBuffer = size_t(64) << 10;
// Sub-folders are opened without following a link that took a folder's place.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// How often the calling thread polls when no folder was listed in the meantime:
// well inside the event slice, so events are served on time however slow the
// medium.
constexpr auto kPollInterval = std::chrono::milliseconds(4);

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Running out of descriptors or memory says nothing about the folder: the scan
// can't go on without losing entries, so it fails instead.
[[nodiscard]] bool isResourceError(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

// The descriptors the walk may keep open for sub-folders still to be opened: half
// of what the open-file limit leaves after a reserve for the rest of the program
// and three per thread (the folder it lists and two while it reopens one by name).
[[nodiscard]] size_t descriptorBudget(unsigned threads) {
    rlimit limit{};
    size_t soft = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
        soft = limit.rlim_cur == RLIM_INFINITY ? size_t(1) << 20 : size_t(limit.rlim_cur);
    const size_t reserve = 64 + 3 * size_t(threads);
    if (soft < reserve + 16)
        return 8;
    return std::min<size_t>((soft - reserve) / 2, size_t(1) << 16);
}

// How much lower than the calling thread's the reading threads' priority is when
// they yield to it (a nice value 10 higher weighs about a tenth).
constexpr int kReaderNiceStep = 10;

// In a worker's spans: the node text is the raw name itself.
constexpr uint32_t kRawName = ~uint32_t(0);

// A folder of this many entries or more is sorted by two threads.
constexpr size_t kParallelSortFrom = size_t(1) << 15;

// The kind of an entry as its listing tells it; an unknown one is looked at.
[[nodiscard]] EntryKind kindOfDirent(unsigned char type) {
    switch (type) {
    case DT_DIR:
        return EntryKind::Folder;
    case DT_REG:
    case DT_UNKNOWN:
        return EntryKind::File;
    case DT_LNK:
        return EntryKind::Link;
    default:
        return EntryKind::Other;
    }
}

[[nodiscard]] EntryKind kindOfMode(uint32_t mode) {
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return EntryKind::Folder;
    case S_IFREG:
        return EntryKind::File;
    case S_IFLNK:
        return EntryKind::Link;
    default:
        return EntryKind::Other;
    }
}

// What a failure to open or read a folder (or to look at an entry) says.
enum class Failure {
    Changed,   // removed, or replaced by a file or a link, while the pass ran
    Denied,    // no permission, or a path too long: a folder without children
    Resource,  // out of descriptors or memory: nothing to do with the folder
    ReadError, // anything else: a bad sector, a drive pulled, a file system gone
};

[[nodiscard]] Failure classify(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return Failure::Changed;
    case EACCES:
    case EPERM:
    case ENAMETOOLONG:
        return Failure::Denied;
    default:
        return isResourceError(error) ? Failure::Resource : Failure::ReadError;
    }
}

// openat, made again when a signal interrupted it (a FUSE file system may say so).
[[nodiscard]] int openAt(int dir, const char* name, int flags) {
    for (;;) {
        const int fd = ::openat(dir, name, flags);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

// The blocks this process has read from its devices so far: a folder whose
// blocks were in the page cache reads none.
[[nodiscard]] uint64_t processBlocksRead() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return uint64_t(usage.ru_inblock);
}

// realpath of a folder, or the path itself when it has none.
[[nodiscard]] std::string realPathOf(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string result(real);
    std::free(real);
    return result;
}

} // namespace

ScanRecord::Arena::~Arena() {
    for (const Block& block : m_blocks)
        detail::hugeUnmap(block.data, block.size);
}

void* ScanRecord::Arena::allocateBytes(size_t bytes, size_t align) {
    auto padding = [&] { return (align - reinterpret_cast<uintptr_t>(m_next) % align) % align; };
    if (!m_next || padding() + bytes > m_left) {
        // Blocks grow from 256 KiB to 4 MiB, so that a thread that reads little
        // costs little.
        const size_t grown =
            m_blocks.empty() ? kFirstArenaBlock : std::min(m_blocks.back().size * 2, kArenaBlock);
        const size_t size = std::max(grown, bytes + align);
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.push_back(Block{static_cast<char*>(detail::hugeMap(size)), size});
        m_next = m_blocks.back().data;
        m_left = size;
    }
    const size_t pad = padding();
    char* at = m_next + pad;
    m_next = at + bytes;
    m_left -= pad + bytes;
    return at;
}

// What one worker thread keeps between folders.
struct FolderWalk::Worker {
    struct Listed {
        uint32_t nameOffset;
        uint32_t nameLength;
        bool folder;
        EntryKind kind;
        uint64_t size;
        int64_t modified;
    };

    ScanRecord::Arena* arena = nullptr; // non-owning; the record owns it
    std::vector<Task> tasks;            // its own stack, the next task last
    std::deque<Folder> folders;         // the folders it listed that have sub-folders
    std::vector<char> dents = std::vector<char>(kDentsBuffer);
    std::vector<Listed> listed;
    std::string names;
    // The catalog order, when the walk sorts.
    std::unique_ptr<FolderOrder> order;
    std::string text;
    std::string texts;
    std::vector<std::pair<uint32_t, uint32_t>> spans; // each text in texts
    std::vector<FolderOrder::Item> items;
    std::vector<uint32_t> places;
};

FolderWalk::FolderWalk(const std::string& root, const ScanOptions& options, ScanRecord& record)
    : m_rootPath(root), m_options(options), m_record(record),
      m_mounts(MountPoints::inside(options.mountTable ? parseMountInfo(*options.mountTable)
                                                      : readMountTable(),
                                   realPathOf(root))),
      m_attributes(WindowsAttributes::of(root)) {}

FolderWalk::~FolderWalk() {
    finish();
}

void FolderWalk::finish() {
    for (const auto& worker : m_workers) {
        for (Folder& folder : worker->folders) {
            const int fd = folder.fd.exchange(-1);
            if (fd >= 0)
                ::close(fd);
        }
    }
}

std::string FolderWalk::pathOf(const Folder* folder, const Entry* entry) const {
    std::vector<const Entry*> names;
    if (entry)
        names.push_back(entry);
    for (; folder && folder->entry; folder = folder->parent)
        names.push_back(folder->entry);
    std::string path = m_rootPath;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (path.empty() || path.back() != '/')
            path += '/';
        path.append((*it)->name, (*it)->nameLen);
    }
    return path;
}

std::string FolderWalk::relativePathOf(const Folder* folder, const Entry* entry) const {
    std::vector<const Entry*> names;
    if (entry)
        names.push_back(entry);
    for (; folder && folder->entry; folder = folder->parent)
        names.push_back(folder->entry);
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty())
            path += '/';
        path.append((*it)->name, (*it)->nameLen);
    }
    return path;
}

void FolderWalk::noteProblem(ScanProblem problem) {
    const Failure kind = classify(problem.error);
    if (kind == Failure::Changed)
        return;
    if (kind == Failure::Resource)
        throw VaultryError(scanProblemMessage(m_rootPath, problem));
    if (kind == Failure::ReadError && m_options.readErrors == ReadErrors::Fail) {
        std::string message = scanProblemMessage(m_rootPath, problem);
        throw ScanReadError(message, std::move(problem));
    }
    const std::lock_guard lock(m_problemMutex);
    const bool denied = kind == Failure::Denied;
    std::vector<ScanProblem>& named = denied ? m_denied : m_readErrors;
    ++(denied ? m_deniedCount : m_readErrorCount);
    if (named.size() < kNamedProblems)
        named.push_back(std::move(problem));
}

void FolderWalk::failToOpen(const Task& task, int error) const {
    throw VaultryError("Cannot open folder " +
                       pathOf(task.parent, task.parent ? task.entry : nullptr) + ": " +
                       std::strerror(error));
}

bool FolderWalk::takeFromBudget() {
    if (m_held.fetch_add(1, std::memory_order_relaxed) < m_budget)
        return true;
    m_held.fetch_sub(1, std::memory_order_relaxed);
    return false;
}

int FolderWalk::openDown(int start, const std::vector<const Folder*>& chain) {
    int dir = start;
    for (const Folder* folder : chain) {
        const int next = openAt(dir, folder->entry->name, kFolderFlags);
        const int error = errno;
        if (dir != start)
            ::close(dir);
        if (next < 0) {
            errno = error;
            return -1;
        }
        dir = next;
    }
    return dir;
}

int FolderWalk::openFolder(const Task& task, int& error) {
    int fd = -1;
    if (!task.parent) {
        // A listing of its own: the walk's descriptor of the root stays unread.
        fd = openAt(m_rootDir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        error = errno;
    } else if (const int base = task.parent->fd.load(std::memory_order_acquire); base >= 0) {
        // The parent's descriptor stays open: this task is one of its pending.
        fd = openAt(base, task.entry->name, kFolderFlags);
        error = errno;
    } else {
        fd = reopenAndOpen(task, error);
    }
    if (fd < 0 && isResourceError(error))
        failToOpen(task, error);
    return fd;
}

int FolderWalk::reopenAndOpen(const Task& task, int& error) {
    Folder* parent = task.parent;
    std::vector<const Folder*> chain; // given-back folders, from the parent up
    Folder* anchor = nullptr;         // the nearest ancestor still held
    int base = -1;
    {
        const std::lock_guard lock(m_mutex);
        Folder* up = parent;
        for (; up && up->fd.load(std::memory_order_relaxed) < 0 && up->entry; up = up->parent)
            chain.push_back(up);
        if (up && up->fd.load(std::memory_order_relaxed) >= 0) {
            anchor = up;
            ++anchor->pins;
            base = anchor->fd.load(std::memory_order_relaxed);
        }
    }
    int fd = -1;
    if (chain.empty()) {
        // Another task reopened the parent meanwhile (its anchor is the parent).
        fd = openAt(base, task.entry->name, kFolderFlags);
        error = errno;
    } else {
        std::reverse(chain.begin(), chain.end());
        // Down from the root's descriptor, which the walk holds throughout: the
        // root's path may lead elsewhere by now (a lazy unmount).
        if (!anchor)
            base = m_rootDir.get();
        int dir = openDown(base, chain);
        error = errno;
        if (dir >= 0) {
            fd = openAt(dir, task.entry->name, kFolderFlags);
            error = errno;
            // Kept for the parent's other sub-folders while the budget allows.
            const std::lock_guard lock(m_mutex);
            if (parent->fd.load(std::memory_order_relaxed) < 0 && takeFromBudget()) {
                parent->fd.store(dir, std::memory_order_release);
                dir = -1;
            }
        }
        if (dir >= 0)
            ::close(dir);
    }
    if (anchor) {
        const std::lock_guard lock(m_mutex);
        --anchor->pins;
        closeIfDone(anchor);
    }
    return fd;
}

void FolderWalk::closeIfDone(Folder* folder) {
    if (folder->pending.load(std::memory_order_acquire) != 0 || folder->pins != 0)
        return;
    const int fd = folder->fd.exchange(-1);
    if (fd >= 0) {
        ::close(fd);
        m_held.fetch_sub(1, std::memory_order_relaxed);
    }
}

void FolderWalk::subFolderOpened(Folder* parent) {
    if (parent->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        const std::lock_guard lock(m_mutex);
        closeIfDone(parent);
    }
}

void FolderWalk::readFolder(Worker& w, const Task& task) {
    MountPoints::Place place = m_mounts.top();
    if (task.parent) {
        place = m_mounts.child(task.parent->place,
                               std::string_view(task.entry->name, task.entry->nameLen));
        // A mount point is not even opened (an automount would start).
        if (m_mounts.isMountPoint(place)) {
            subFolderOpened(task.parent);
            return;
        }
    }
    int fd = -1;
    int error = 0;
    try {
        fd = openFolder(task, error);
    } catch (...) {
        if (task.parent)
            subFolderOpened(task.parent);
        throw;
    }
    if (task.parent)
        subFolderOpened(task.parent);
    if (fd < 0) {
        // A folder without children; what the failure says decides the rest.
        noteProblem({relativePathOf(task.parent, task.parent ? task.entry : nullptr), true, error});
        return;
    }
    FileHandle dir(fd);
    m_listed.fetch_add(1, std::memory_order_relaxed);

    // The listing, dot names left out, read until the system has no more: a short
    // answer is not the end (the kernel ends a listing early when a signal comes).
    w.listed.clear();
    w.names.clear();
    int readError = 0;
    int statError = 0; // the first entry of unknown kind that couldn't be looked at
    std::string statFailed;
    for (;;) {
        const long got = syscall(SYS_getdents64, fd, w.dents.data(), w.dents.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            readError = got < 0 ? errno : 0;
            break;
        }
        for (long at = 0; at < got;) {
            const auto* d = reinterpret_cast<const LinuxDirent64*>(w.dents.data() + at);
            at += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.')
                continue; // the dot rule: ".", ".." and every dot name
            if (m_attributes.any() && m_attributes.hiddenOrSystem(fd, name))
                continue; // marked hidden or system, as Windows passes over it
            bool folder = d->d_type == DT_DIR;
            EntryKind kind = kindOfDirent(d->d_type);
            uint64_t size = 0;
            int64_t modified = kNoTime;
            // A mount point is never looked at, as it is never opened: a dead
            // mount would hang or fail the scan, an automount would start.
            const bool mountPoint =
                folder && !m_mounts.empty() && m_mounts.isMountPoint(m_mounts.child(place, name));
            if (!mountPoint) {
                struct statx sx {};
                int looked = 0;
                do
                    looked = ::statx(fd, name,
                                     AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                                     STATX_TYPE | STATX_SIZE | STATX_MTIME, &sx);
                while (looked != 0 && errno == EINTR);
                if (looked == 0) {
                    const EntryKind told =
                        (sx.stx_mask & STATX_TYPE) ? kindOfMode(sx.stx_mode) : kind;
                    if (d->d_type == DT_UNKNOWN)
                        folder = told == EntryKind::Folder;
                    // The listing decides what is entered; an entry that became a
                    // folder since is recorded as it was listed.
                    kind = folder ? EntryKind::Folder
                                  : (told == EntryKind::Folder ? EntryKind::File : told);
                    if (sx.stx_mask & STATX_SIZE)
                        size = sx.stx_size;
                    if (sx.stx_mask & STATX_MTIME)
                        modified = sx.stx_mtime.tv_sec;
                } else if (d->d_type == DT_UNKNOWN) {
                    folder = false;
                    kind = EntryKind::File;
                    // An entry removed meanwhile stays what it was listed as, a
                    // file; one that can't be looked at is the folder's problem.
                    if (statError == 0 && classify(errno) != Failure::Changed) {
                        statError = errno;
                        statFailed = name;
                    }
                }
                // An entry of a known kind that can't be looked at keeps its
                // name in the catalog; only its size and time stay unknown.
            }
            const size_t length = std::strlen(name);
            w.listed.push_back(
                {uint32_t(w.names.size()), uint32_t(length), folder, kind, size, modified});
            w.names.append(name, length + 1);
        }
    }
    if (readError != 0 || statError != 0) {
        const std::string path = relativePathOf(task.parent, task.parent ? task.entry : nullptr);
        if (readError != 0) {
            // A folder that may not be read on is recorded without children.
            if (classify(readError) == Failure::Denied) {
                w.listed.clear();
                w.names.clear();
            }
            noteProblem({path, true, readError});
        } else if (classify(statError) == Failure::Denied) {
            noteProblem({path, true, statError});
        } else {
            noteProblem({path.empty() ? statFailed : path + '/' + statFailed, false, statError});
        }
    }
    if (m_options.afterFolderRead)
        m_options.afterFolderRead();
    const size_t count = w.listed.size();
    if (count == 0)
        return;

    // The catalog order, when asked for: keys from the node texts.
    const bool sorted = w.order != nullptr && count > 1;
    if (sorted) {
        // Most names are their own node texts; the others are cleaned into texts.
        w.texts.clear();
        w.spans.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const std::string_view raw(w.names.data() + w.listed[i].nameOffset,
                                       w.listed[i].nameLength);
            const std::string_view text = nodeTextView(raw, w.text);
            if (text.data() == raw.data()) {
                w.spans[i] = {kRawName, 0};
            } else {
                w.spans[i] = {uint32_t(w.texts.size()), uint32_t(text.size())};
                w.texts += text;
            }
        }
        // The views are made once the text buffer has stopped growing.
        w.items.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const Worker::Listed& l = w.listed[i];
            w.items[i] = {
                w.spans[i].first == kRawName
                    ? std::string_view(w.names.data() + l.nameOffset, l.nameLength)
                    : std::string_view(w.texts.data() + w.spans[i].first, w.spans[i].second),
                l.folder};
        }
        w.order->sort(w.items, w.places);
    }

    // Into the record, in stable memory of this thread's own.
    Entry* block = w.arena->allocate<Entry>(count);
    char* bytes = w.arena->allocate<char>(w.names.size());
    uint32_t subFolders = 0;
    for (size_t i = 0; i < count; ++i) {
        const Worker::Listed& l = w.listed[sorted ? w.places[i] : i];
        std::memcpy(bytes, w.names.data() + l.nameOffset, l.nameLength + 1);
        Entry& e = block[i];
        e.name = bytes;
        e.children = nullptr;
        e.size = l.size;
        e.modified = l.modified;
        e.nameLen = l.nameLength;
        e.childCount = 0;
        e.kind = uint32_t(l.kind);
        e.folder = l.folder ? 1 : 0;
        bytes += l.nameLength + 1;
        subFolders += l.folder ? 1 : 0;
    }
    if (count >= (size_t(1) << 29))
        throw VaultryError("Cannot read folder " +
                           pathOf(task.parent, task.parent ? task.entry : nullptr) +
                           ": more entries than a catalog folder can hold");
    task.entry->children = block;
    task.entry->childCount = uint32_t(count);
    m_record.m_found.fetch_add(int64_t(count), std::memory_order_relaxed);
    if (subFolders == 0)
        return;

    // The sub-folders become tasks; the folder's descriptor stays open for them
    // while the budget allows.
    Folder& folder =
        w.folders.emplace_back(task.parent, task.parent ? task.entry : nullptr, subFolders, place);
    if (takeFromBudget())
        folder.fd.store(dir.release(), std::memory_order_release);
    // Pushed last to first, so that the first sub-folder is read next.
    for (size_t i = count; i-- > 0;) {
        if (block[i].folder)
            w.tasks.push_back(Task{&folder, &block[i]});
    }
}

void FolderWalk::shareTasks(Worker& w) {
    if (m_waiting.load(std::memory_order_relaxed) == 0 || w.tasks.size() < 2)
        return;
    size_t wake = 0;
    {
        const std::lock_guard lock(m_mutex);
        // The oldest tasks lie nearest the root: the largest parts of the tree.
        const size_t given = w.tasks.size() / 2;
        m_shared.insert(m_shared.end(), w.tasks.begin(), w.tasks.begin() + long(given));
        w.tasks.erase(w.tasks.begin(), w.tasks.begin() + long(given));
        wake = std::min<size_t>(given, m_waiting.load(std::memory_order_relaxed));
    }
    // One waiting thread per task handed over; the others sleep on.
    for (size_t i = 0; i < wake; ++i)
        m_workReady.notify_one();
}

bool FolderWalk::nextTask(Worker& w, Task& task) {
    // A stop ends the walk at the next folder, however many a thread has left.
    if (m_stopping.load(std::memory_order_relaxed))
        return false;
    if (!w.tasks.empty()) {
        task = w.tasks.back();
        w.tasks.pop_back();
        return true;
    }
    std::unique_lock lock(m_mutex);
    if (m_shared.empty() && !m_stop && !m_done) {
        // Out of work: when no other worker runs, every task is done.
        if (--m_running == 0) {
            m_done = true;
            m_workReady.notify_all();
            m_progress.notify_all();
            return false;
        }
        m_waiting.fetch_add(1, std::memory_order_relaxed);
        m_workReady.wait(lock, [this] { return m_stop || m_done || !m_shared.empty(); });
        m_waiting.fetch_sub(1, std::memory_order_relaxed);
        if (m_stop || m_done)
            return false;
        ++m_running;
    }
    if (m_stop || m_done)
        return false;
    task = m_shared.back();
    m_shared.pop_back();
    return true;
}

void FolderWalk::workerLoop(Worker& worker) {
    if (m_options.readersYield) {
        // Linux keeps a nice value per thread: only this reading thread steps back.
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, 0);
        if (errno == 0)
            (void)setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)),
                              std::min(nice + kReaderNiceStep, 19));
    }
    Task task{};
    while (nextTask(worker, task)) {
        try {
            readFolder(worker, task);
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            if (!m_failure)
                m_failure = std::current_exception();
            m_stop = true;
            m_stopping.store(true, std::memory_order_relaxed);
            m_workReady.notify_all();
            m_progress.notify_all();
            return;
        }
        shareTasks(worker);
    }
}

void FolderWalk::addWorkers(unsigned n, unsigned most) {
    for (unsigned i = 0; i < n; ++i) {
        m_record.m_arenas.push_back(std::make_unique<ScanRecord::Arena>());
        auto worker = std::make_unique<Worker>();
        worker->arena = m_record.m_arenas.back().get();
        if (m_options.collator)
            worker->order = std::make_unique<FolderOrder>(*m_options.collator,
                                                          most > 1 ? kParallelSortFrom : 0);
        m_workers.push_back(std::move(worker));
    }
    m_record.m_threads.store(unsigned(m_workers.size()), std::memory_order_relaxed);
}

void FolderWalk::addReadersIfWaiting(std::vector<std::thread>& threads, uint64_t blocksRead,
                                     unsigned& most) {
    const bool waited = blocksRead > m_blocksRead;
    m_blocksRead = blocksRead;
    if (!waited || m_done || m_stop || m_workers.size() >= most)
        return;
    const size_t first = m_workers.size();
    addWorkers(unsigned(std::min<size_t>(first, most - first)), most);
    // Counted as running before they start (under the lock, so no worker sees the
    // walk end meanwhile): each takes a shared task or, finding none, counts
    // itself out as any worker does.
    m_running += unsigned(m_workers.size() - first);
    size_t started = first;
    try {
        for (; started < m_workers.size(); ++started)
            threads.emplace_back([this, w = m_workers[started].get()] { workerLoop(*w); });
    } catch (const std::system_error&) {
        // No more threads to be had: the walk goes on with those it has.
        m_running -= unsigned(m_workers.size() - started);
        m_workers.resize(started);
        m_record.m_threads.store(unsigned(started), std::memory_order_relaxed);
        most = unsigned(started);
    }
}

void FolderWalk::stopWorkers(std::vector<std::thread>& threads) {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        m_stopping.store(true, std::memory_order_relaxed);
    }
    m_workReady.notify_all();
    for (std::thread& t : threads) {
        if (t.joinable())
            t.join();
    }
    threads.clear();
}

void FolderWalk::run() {
    const unsigned fixed = m_options.threads ? m_options.threads : scanThreadsFromEnvironment();
    const unsigned threadCount = fixed ? fixed : scanThreadCount();
    unsigned most = std::max(threadCount, fixed ? fixed : kMostScanThreads);
    m_budget = descriptorBudget(most);
    m_record.clear();
    m_record.m_root = m_rootPath;
    m_record.m_sorted = m_options.collator != nullptr;
    m_workers.reserve(most);
    addWorkers(threadCount, most);
    m_rootDir =
        FileHandle(openAt(AT_FDCWD, m_rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_rootDir.isOpen()) {
        // An unreadable root contributes nothing; why decides what is said.
        try {
            noteProblem({std::string(), true, errno});
        } catch (...) {
            m_record.clear();
            throw;
        }
        keepProblems();
        return;
    }
    m_shared.push_back(Task{nullptr, &m_record.m_top});
    m_running = unsigned(m_workers.size());

    std::vector<std::thread> threads;
    // Whatever ends the walk, no thread outlives it.
    struct Joiner {
        FolderWalk& walk;
        std::vector<std::thread>& threads;
        ~Joiner() { walk.stopWorkers(threads); }
    } joiner{*this, threads};
    try {
        for (const auto& worker : m_workers)
            threads.emplace_back([this, w = worker.get()] { workerLoop(*w); });

        const PollHook& poll = m_options.poll;
        uint64_t polled = 0;
        const auto blocksRead = [this] {
            return m_options.blocksRead ? m_options.blocksRead() : processBlocksRead();
        };
        m_blocksRead = blocksRead();
        std::unique_lock lock(m_mutex);
        for (;;) {
            const bool ended = m_done || m_stop;
            const bool mayGrow = m_workers.size() < most;
            if (!ended) {
                if (poll || mayGrow)
                    m_progress.wait_for(lock, kPollInterval);
                else
                    m_progress.wait(lock, [this] { return m_done || m_stop; });
            }
            if (mayGrow && !ended) {
                lock.unlock();
                const uint64_t read = blocksRead();
                lock.lock();
                addReadersIfWaiting(threads, read, most);
            }
            if (m_stop)
                break;
            if (poll) {
                // Once per folder listed since the last round, and once anyway
                // when none was: a slow folder holds the events up no longer.
                lock.unlock();
                const uint64_t listed = m_listed.load(std::memory_order_relaxed);
                if (listed == polled && !ended)
                    poll();
                for (; polled < listed; ++polled)
                    poll();
                lock.lock();
            }
            if (ended)
                break;
        }
    } catch (...) {
        stopWorkers(threads);
        finish();
        m_record.clear();
        throw;
    }
    stopWorkers(threads);
    finish();
    if (m_failure) {
        m_record.clear();
        std::rethrow_exception(m_failure);
    }
    keepProblems();
}

void FolderWalk::keepProblems() {
    const auto byPath = [](const ScanProblem& a, const ScanProblem& b) { return a.path < b.path; };
    std::sort(m_denied.begin(), m_denied.end(), byPath);
    std::sort(m_readErrors.begin(), m_readErrors.end(), byPath);
    m_record.m_denied = std::move(m_denied);
    m_record.m_deniedCount = m_deniedCount;
    m_record.m_readErrors = std::move(m_readErrors);
    m_record.m_readErrorCount = m_readErrorCount;
}

} // namespace vaultry
