#include "core/search/CatalogFileSearch.h"

#include "core/Errors.h"
#include "core/search/LineBlockReader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace vaultry {

namespace {

// A file larger than this is searched in parts of this size, each a task of its
// own, so that the threads share one big catalog. Small parts keep the threads
// evenly busy to the end and the lines found in the parts in flight few: their
// memory is reused part after part instead of faulted in afresh.
constexpr uint64_t kPartBytes = uint64_t(1) << 20;

// The bytes of lines the search on the calling thread alone gathers before it
// hands them on.
constexpr size_t kBatchBytes = size_t(256) << 10;

// Thrown inside a thread when the search stops early; never leaves the thread.
struct SearchStopped {};

// What a thread found in one part of a file.
struct PartResult {
    FoundBatch lines; // laid out as the hooks ask
    bool endedAtNul = false;
    std::exception_ptr error; // a read failed after the lines above
};

// The parts a file of that size is searched in, and where part i ends.
uint32_t partsOf(uint64_t size) {
    return uint32_t(std::max<uint64_t>(1, size / kPartBytes));
}
uint64_t partEnd(uint32_t part, uint32_t parts) {
    return part + 1 == parts ? LineBlockReader::kToTheEnd : (uint64_t(part) + 1) * kPartBytes;
}

struct FileState {
    enum class Stage { Waiting, Opening, Open, Failed };
    Stage stage = Stage::Waiting;
    std::shared_ptr<const FileHandle> fd; // shared by the tasks of its parts
    FileStamp stamp;
    std::exception_ptr error; // why it could not be opened
    uint32_t parts = 0;       // once open
    uint32_t claimed = 0;     // parts handed to a thread
    std::vector<std::unique_ptr<PartResult>> results;
    bool textEnded = false; // a NUL ended the text: later parts are not searched
    bool handedOn = false;  // the calling thread is done with the file
};

// One search over the files by a pool of threads. The calling thread hands on
// the results in order (handOn); the destructor stops and joins the threads.
class PooledSearch {
public:
    PooledSearch(const CatalogSearcher& searcher, const std::vector<std::string>& paths,
                 const FoundLayout& layout, int threads)
        : m_searcher(searcher), m_paths(paths), m_layout(layout), m_files(paths.size()),
          // A thread may run this many tasks ahead of what was handed on: what
          // the finished tasks found waits in memory meanwhile.
          m_maxOutstanding(size_t(threads) * 2) {
        m_threads.reserve(size_t(threads));
        try {
            for (int i = 0; i < threads; ++i)
                m_threads.emplace_back([this] { work(); });
        } catch (...) {
            stop();
            throw;
        }
    }

    ~PooledSearch() { stop(); }

    PooledSearch(const PooledSearch&) = delete;
    PooledSearch& operator=(const PooledSearch&) = delete;

    void handOn(const CatalogFileSearchHooks& hooks);

private:
    enum class ClaimKind { Task, Wait, Done };
    struct Claim {
        ClaimKind kind = ClaimKind::Done;
        size_t file = 0;
        uint32_t part = 0;
        bool open = false; // the task opens the file first
    };

    void work();
    Claim claim();
    void stop();
    // Waits under the lock until ready() holds, calling idlePoll between waits.
    template <typename Ready>
    void waitFor(std::unique_lock<std::mutex>& lock, const Ready& ready,
                 const CatalogSearcher::PollFn& idlePoll);

    const CatalogSearcher& m_searcher;
    const std::vector<std::string>& m_paths;
    const FoundLayout& m_layout;

    std::mutex m_mutex;                // guards everything below but m_stop
    std::condition_variable m_workCv;  // a thread may find a task now
    std::condition_variable m_readyCv; // a file opened or a part is done
    std::atomic<bool> m_stop{false};
    std::vector<FileState> m_files;
    // Results handed on, kept for the next tasks: their memory is reused rather
    // than faulted in afresh.
    std::vector<std::unique_ptr<PartResult>> m_spareResults;
    size_t m_firstOpenFile = 0;     // files before it have no task left
    size_t m_failedFile = SIZE_MAX; // the first file that did not open
    size_t m_outstanding = 0;       // tasks claimed and not handed on
    const size_t m_maxOutstanding;
    std::vector<std::thread> m_threads; // last: started once the rest is set up
};

PooledSearch::Claim PooledSearch::claim() {
    bool opening = false;
    for (size_t f = m_firstOpenFile; f < m_files.size() && f <= m_failedFile; ++f) {
        FileState& s = m_files[f];
        const bool hasTask =
            s.stage == FileState::Stage::Waiting ||
            (s.stage == FileState::Stage::Open && !s.textEnded && s.claimed < s.parts);
        if (!hasTask) {
            if (s.stage == FileState::Stage::Opening)
                opening = true; // its parts are not known yet
            else if (f == m_firstOpenFile)
                ++m_firstOpenFile;
            continue;
        }
        // The lowest task first: the calling thread waits for it.
        if (m_outstanding >= m_maxOutstanding)
            return {ClaimKind::Wait};
        ++m_outstanding;
        if (s.stage == FileState::Stage::Waiting) {
            s.stage = FileState::Stage::Opening;
            return {ClaimKind::Task, f, 0, true};
        }
        return {ClaimKind::Task, f, s.claimed++, false};
    }
    return {opening ? ClaimKind::Wait : ClaimKind::Done};
}

void PooledSearch::work() {
    std::vector<char> buffer; // the thread's read buffer, for all its tasks
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop.load()) {
        const Claim c = claim();
        if (c.kind == ClaimKind::Done)
            return;
        if (c.kind == ClaimKind::Wait) {
            m_workCv.wait(lock);
            continue;
        }
        const std::string& path = m_paths[c.file];
        if (c.open) {
            lock.unlock();
            std::shared_ptr<const FileHandle> fd;
            FileStamp stamp;
            std::exception_ptr error;
            try {
                fd = std::make_shared<const FileHandle>(openCatalogFile(path, &stamp));
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            FileState& s = m_files[c.file];
            if (error) {
                s.stage = FileState::Stage::Failed;
                s.error = error;
                m_failedFile = std::min(m_failedFile, c.file);
                --m_outstanding;
                m_readyCv.notify_all();
                m_workCv.notify_all();
                continue;
            }
            s.fd = std::move(fd);
            s.stamp = stamp;
            s.parts = partsOf(stamp.size);
            s.claimed = 1; // this task is part 0
            s.results.resize(s.parts);
            s.stage = FileState::Stage::Open;
            m_readyCv.notify_all();
            m_workCv.notify_all(); // the file's other parts, or the end of the wait
        }
        FileState& s = m_files[c.file];
        const std::shared_ptr<const FileHandle> fd = s.fd;
        const uint64_t begin = c.part * kPartBytes;
        const uint64_t end = partEnd(c.part, s.parts);
        std::unique_ptr<PartResult> result;
        if (!m_spareResults.empty()) {
            result = std::move(m_spareResults.back());
            m_spareResults.pop_back();
        }
        lock.unlock();

        if (result == nullptr)
            result = std::make_unique<PartResult>();
        result->lines.startFile(m_layout, c.file);
        try {
            const CatalogSearcher::BlockResult found =
                m_searcher.searchRange(fd->get(), path, begin, end, buffer, result->lines, [this] {
                    if (m_stop.load(std::memory_order_relaxed))
                        throw SearchStopped();
                });
            result->endedAtNul = found.endedAtNul;
        } catch (const SearchStopped&) {
            return; // the lock is not held here
        } catch (...) {
            result->error = std::current_exception();
        }

        lock.lock();
        if (result->endedAtNul)
            s.textEnded = true;
        if (s.handedOn) {
            // The calling thread stopped before this part (a NUL ended the text
            // in an earlier one): nobody waits for it.
            --m_outstanding;
            m_workCv.notify_all();
        } else {
            s.results[c.part] = std::move(result);
            m_readyCv.notify_all();
        }
    }
}

template <typename Ready>
void PooledSearch::waitFor(std::unique_lock<std::mutex>& lock, const Ready& ready,
                           const CatalogSearcher::PollFn& idlePoll) {
    while (!m_readyCv.wait_for(lock, kIdlePollInterval, ready)) {
        lock.unlock();
        idlePoll();
        lock.lock();
    }
}

void PooledSearch::handOn(const CatalogFileSearchHooks& hooks) {
    const CatalogSearcher::PollFn& idlePoll = hooks.idlePoll ? hooks.idlePoll : hooks.poll;
    for (size_t f = 0; f < m_files.size(); ++f) {
        std::unique_lock<std::mutex> lock(m_mutex);
        FileState& s = m_files[f];
        waitFor(
            lock,
            [&s] {
                return s.stage == FileState::Stage::Open || s.stage == FileState::Stage::Failed;
            },
            idlePoll);
        if (s.stage == FileState::Stage::Failed)
            std::rethrow_exception(s.error);
        const FileStamp stamp = s.stamp;
        const uint32_t parts = s.parts;
        lock.unlock();

        if (hooks.onFile)
            hooks.onFile(f, stamp);
        for (uint32_t part = 0; part < parts; ++part) {
            hooks.poll(); // once per file, then once per part
            lock.lock();
            waitFor(
                lock, [&s, part] { return s.results[part] != nullptr; }, idlePoll);
            std::unique_ptr<PartResult> result = std::move(s.results[part]);
            --m_outstanding;
            m_workCv.notify_all();
            lock.unlock();

            if (!result->lines.empty())
                hooks.onLines(result->lines);
            if (result->error)
                std::rethrow_exception(result->error);
            const bool endedAtNul = result->endedAtNul;
            result->lines.clear();
            result->endedAtNul = false;
            lock.lock();
            if (m_spareResults.size() < m_maxOutstanding)
                m_spareResults.push_back(std::move(result));
            lock.unlock();
            if (endedAtNul)
                break; // the text ended in this part: the later parts hold none of it
        }

        lock.lock();
        s.handedOn = true;
        s.fd.reset(); // the last task of the file closes it
        // Parts after a NUL that were searched already are dropped here; those
        // still running drop themselves when they are done.
        for (std::unique_ptr<PartResult>& left : s.results) {
            if (left != nullptr) {
                left.reset();
                --m_outstanding;
            }
        }
        m_workCv.notify_all();
    }
}

void PooledSearch::stop() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop.store(true);
    }
    m_workCv.notify_all();
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
}

// The search on the calling thread alone: each file read through in one range,
// the lines found handed on whenever kBatchBytes of them have gathered (at a
// poll, between two lines) and at the end of the file.
void searchOneAfterTheOther(const CatalogSearcher& searcher, const std::vector<std::string>& paths,
                            const CatalogFileSearchHooks& hooks) {
    std::vector<char> buffer; // for every file in turn
    FoundBatch lines;
    const auto handOn = [&] {
        if (!lines.empty())
            hooks.onLines(lines);
        lines.clear();
    };
    const CatalogSearcher::PollFn poll = [&] {
        if (lines.bytes().size() >= kBatchBytes)
            handOn();
        hooks.poll();
    };
    for (size_t f = 0; f < paths.size(); ++f) {
        FileStamp stamp;
        const FileHandle fd = openCatalogFile(paths[f], &stamp);
        if (hooks.onFile)
            hooks.onFile(f, stamp);
        lines.startFile(hooks.layout, f);
        hooks.poll();
        try {
            (void)searcher.searchRange(fd.get(), paths[f], 0, LineBlockReader::kToTheEnd, buffer,
                                       lines, poll);
        } catch (const VaultryError&) {
            handOn(); // a read failed: the lines before it are handed on first
            throw;
        }
        handOn();
    }
}

} // namespace

int searchThreadCount() {
    if (const char* value = std::getenv("VAULTRY_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(value, &end, 10);
        if (end != value && *end == '\0' && n >= 1 && n <= 64)
            return int(n);
    }
    const unsigned processors = std::thread::hardware_concurrency();
    return int(std::clamp(processors, 1u, 8u));
}

void searchCatalogFiles(const CatalogSearcher& searcher, const std::vector<std::string>& paths,
                        int threads, const CatalogFileSearchHooks& hooks) {
    if (threads <= 1 || paths.empty()) {
        searchOneAfterTheOther(searcher, paths, hooks);
        return;
    }
    PooledSearch search(searcher, paths, hooks.layout, threads);
    search.handOn(hooks);
}

} // namespace vaultry
