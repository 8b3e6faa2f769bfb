#include "core/io/FileIo.h"

#include "core/io/PathWalk.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <exception>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace vaultry {

namespace {

// The temporary file of a save: this prefix and mkostemp's six random letters
// and digits.
constexpr std::string_view kTemporaryPrefix = ".vaultry-";
constexpr std::size_t kRandomLength = 6;

// When this process started, on the fine clock. A file is stamped from a clock
// that never runs ahead of it, so a file written before the start is always
// stamped before it, also within the same tick of the coarse clock.
const timespec g_processStart = [] {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();

// Six random letters and digits, as mkostemp makes them.
std::string randomPart() {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kRandomLength];
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        // Without the kernel's randomness the clock and the process serve: a name
        // taken already is only tried again.
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t seed = uint64_t(now.tv_nsec) * 2654435761u ^ uint64_t(::getpid()) << 20;
        for (unsigned char& b : bytes) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            b = static_cast<unsigned char>(seed >> 56);
        }
    }
    std::string part;
    for (const unsigned char b : bytes)
        part += kChars[b % (sizeof kChars - 1)];
    return part;
}

// How many names a save tries for its temporary file before it gives up.
constexpr int kNameTries = 64;

bool isBefore(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool isDigits(std::string_view s) {
    if (s.empty())
        return false;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// mkostemp's part of a name: six ASCII letters and digits.
bool isRandomPart(std::string_view s) {
    if (s.size() != kRandomLength)
        return false;
    for (const char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

// True when the name is one a save of Vaultry gives its temporary file: this
// version's, or those of earlier versions beside a target isTarget accepts.
bool isCurrentTemporaryName(std::string_view name) {
    return name.starts_with(kTemporaryPrefix) && isRandomPart(name.substr(kTemporaryPrefix.size()));
}

bool isTemporaryName(std::string_view name, const std::function<bool(std::string_view)>& isTarget) {
    if (isCurrentTemporaryName(name))
        return true;
    if (!name.starts_with('.'))
        return false;
    name.remove_prefix(1);
    // ".<target>.XXXXXX"
    if (name.size() > kRandomLength + 1 && name[name.size() - kRandomLength - 1] == '.' &&
        isRandomPart(name.substr(name.size() - kRandomLength))) {
        const std::string_view target = name.substr(0, name.size() - kRandomLength - 1);
        if (!target.empty() && isTarget && isTarget(target))
            return true;
    }
    // ".<target>.<pid>-<n>.tmp"
    if (name.ends_with(".tmp")) {
        const std::string_view rest = name.substr(0, name.size() - 4);
        const std::size_t dash = rest.rfind('-');
        if (dash == std::string_view::npos || !isDigits(rest.substr(dash + 1)))
            return false;
        const std::string_view head = rest.substr(0, dash);
        const std::size_t dot = head.rfind('.');
        return dot != std::string_view::npos && dot > 0 && isDigits(head.substr(dot + 1)) &&
               isTarget && isTarget(head.substr(0, dot));
    }
    return false;
}

// Removes the entry of the folder when it is a stale temporary file: a regular
// file of this user that no running save holds locked. This version's saves lock
// their file before it has a name, so an unlocked file of this version's form is
// a dead save's, whenever it was written. A file of an earlier version's form, and
// any file where the file system takes no locks, must also have been written
// before this process started.
bool removeIfStale(int folderFd, const std::string& name, bool lockedFromBirth) {
    struct stat seen {};
    // Only a regular file is opened: opening a device or a FIFO may do something.
    if (::fstatat(folderFd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(seen.st_mode) || seen.st_uid != ::geteuid())
        return false;
    const FileHandle file(::openat(folderFd, name.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!file.isOpen() || ::fstat(file.get(), &st) != 0 || st.st_ino != seen.st_ino ||
        st.st_dev != seen.st_dev || !S_ISREG(st.st_mode))
        return false;
    // A running save holds the lock until its file is renamed or removed.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK || errno == EINTR)
            return false;
        lockedFromBirth = false; // no locks here: the age alone tells
    }
    if (!lockedFromBirth && !isBefore(st.st_mtim, g_processStart))
        return false;
    // The name may have been given to another file meanwhile.
    struct stat now {};
    if (::fstatat(folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_ino != st.st_ino || now.st_dev != st.st_dev)
        return false;
    return ::unlinkat(folderFd, name.c_str(), 0) == 0;
}

} // namespace

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

ssize_t readSome(int fd, char* into, std::size_t n) {
    for (;;) {
        const ssize_t got = ::read(fd, into, n);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

ssize_t readSomeAt(int fd, char* into, std::size_t n, uint64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(fd, into, n, off_t(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

bool nameFitsItsFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::size_t length = path.size() - (slash == std::string::npos ? 0 : slash + 1);
    errno = 0;
    const long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return length <= std::size_t(most > 0 ? most : NAME_MAX);
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool resolveSaveTarget(const std::string& path, std::string& target, const LinkRules* rules,
                       PathProblem* problem) {
    SaveTarget found;
    PathProblem own;
    PathProblem& p = problem != nullptr ? *problem : own;
    if (!findSaveTarget(path, rules != nullptr ? *rules : LinkRules(), found, p))
        return false;
    target = found.where.path();
    return true;
}

bool AtomicFile::fail(int error, const char* refusal) {
    m_error = error;
    m_refusal = refusal;
    errno = error;
    return false;
}

std::string AtomicFile::failure() const {
    return PathProblem{m_error, m_refusal}.text();
}

bool AtomicFile::open(const std::string& path, mode_t newMode, const LinkRules* rules) {
    discard();
    m_error = 0;
    m_refusal = nullptr;
    SaveTarget target;
    PathProblem problem;
    if (!findSaveTarget(path, rules != nullptr ? *rules : LinkRules(), target, problem))
        return fail(problem.error, problem.refusal);
    m_folder = std::move(target.where.folder);
    m_folderPath = target.where.folderPath;
    m_name = target.where.name;
    // A new file is made with its mode from the start; a replaced file's mode is
    // set once its owner is, so that nobody else may read it meanwhile.
    const mode_t mode = target.exists ? (target.st.st_mode & 0600) : newMode;
    if ((openUnnamed(mode) || openNamed(mode)) && takeOver(target, newMode))
        return true;
    const int error = errno;
    const char* refusal = m_refusal;
    discard();
    return fail(error, refusal);
}

bool AtomicFile::takeOver(const SaveTarget& target, mode_t newMode) {
    struct stat own {};
    if (::fstat(m_fd.get(), &own) != 0)
        return fail(errno);
    uid_t owner = target.exists ? target.st.st_uid : m_newOwner;
    gid_t group = target.exists ? target.st.st_gid : m_newGroup;
    if (owner == uid_t(-1))
        owner = own.st_uid;
    if (group == gid_t(-1))
        group = own.st_gid;
    // Changed only where it differs: a file system that can't change owners
    // (FAT) refuses even the owner it already has.
    if (owner != own.st_uid || group != own.st_gid) {
        if (::fchown(m_fd.get(), owner, group) != 0) {
            // A new file keeps the process's owner where it can't be given away;
            // a replaced file that can't keep its owner and group is not replaced:
            // it would change hands.
            if (target.exists)
                return fail(errno);
        }
    }
    // After the owner: a change of owner clears the set-id bits.
    const mode_t mode = target.exists ? target.st.st_mode & 07777 : newMode;
    if (::fchmod(m_fd.get(), mode) != 0)
        return fail(errno);
    return true;
}

bool AtomicFile::lockTemporary() {
    // The lock tells this running save from one that died (removeStaleTemporaryFiles).
    // It is kept on a second descriptor, which stays open until the rename is done.
    m_lock = FileHandle(::fcntl(m_fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!m_lock.isOpen())
        return false;
    if (::flock(m_lock.get(), LOCK_EX | LOCK_NB) == 0)
        return true;
    // Where the file system takes no locks the save goes on: its file is then
    // judged by its age alone. A lock held by another process is a clean-up that
    // is about to remove the file.
    return errno != EWOULDBLOCK;
}

bool AtomicFile::openUnnamed(mode_t mode) {
    // The file is made without a name, locked, then given its name: no process
    // ever sees it unlocked while this save runs.
    m_fd = FileHandle(::openat(m_folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (!m_fd.isOpen() || ::fchmod(m_fd.get(), mode) != 0 || !lockTemporary()) {
        m_fd.reset();
        m_lock.reset();
        return false;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd.get());
    for (int i = 0; i < kNameTries; ++i) {
        std::string name = std::string(kTemporaryPrefix) + randomPart();
        if (::linkat(AT_FDCWD, self.c_str(), m_folder.get(), name.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            m_tempName = std::move(name);
            m_tempPath = m_folderPath + m_tempName;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    // No /proc, or a file system that won't link such a file: the named way.
    m_fd.reset();
    m_lock.reset();
    return false;
}

bool AtomicFile::openNamed(mode_t mode) {
    for (int i = 0; i < kNameTries; ++i) {
        std::string name = std::string(kTemporaryPrefix) + randomPart();
        m_fd = FileHandle(::openat(m_folder.get(), name.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!m_fd.isOpen()) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        m_tempName = std::move(name);
        m_tempPath = m_folderPath + m_tempName;
        if (::fchmod(m_fd.get(), mode) != 0)
            return false;
        // Between its creation and the lock, a clean-up may have taken the file
        // for a dead save's: a file that is no longer ours under its name is left
        // to it, and another name is tried.
        struct stat own {};
        struct stat named {};
        if (lockTemporary() && ::fstat(m_fd.get(), &own) == 0 &&
            ::fstatat(m_folder.get(), m_tempName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            own.st_ino == named.st_ino && own.st_dev == named.st_dev)
            return true;
        m_tempName.clear();
        m_tempPath.clear();
        m_fd.reset();
        m_lock.reset();
    }
    errno = EEXIST;
    return false;
}

bool AtomicFile::write(std::string_view data) {
    if (!m_fd.isOpen())
        return fail(EBADF);
    return writeAll(m_fd.get(), data) || fail(errno);
}

bool AtomicFile::commit() {
    if (!m_fd.isOpen())
        return fail(EBADF);
    const bool flushed = ::fsync(m_fd.get()) == 0 && ::close(m_fd.release()) == 0;
    int error = errno;
    const char* refusal = nullptr;
    bool renamed = false;
    if (flushed) {
        // Whatever took the target's name since the save began must still be a
        // file that may be replaced: a FIFO or a device put there meanwhile
        // would be swept away by the rename.
        struct stat st {};
        if (::fstatat(m_folder.get(), m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG(st.st_mode)) {
            error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            refusal = kNotRegularFile;
        } else if (::renameat(m_folder.get(), m_tempName.c_str(), m_folder.get(), m_name.c_str()) ==
                   0) {
            renamed = true;
        } else {
            error = errno;
        }
    }
    if (!renamed) {
        discard();
        return fail(error, refusal);
    }
    m_tempName.clear();
    m_tempPath.clear();
    m_lock.reset();
    // Make the rename itself durable; the new file is in place either way.
    const FileHandle dir(::openat(m_folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.isOpen())
        (void)::fsync(dir.get());
    return true;
}

bool AtomicFile::commit(const std::function<void()>& poll) {
    if (!poll)
        return commit();
    std::mutex mutex;
    std::condition_variable doneSignal;
    bool done = false;
    bool committed = false;
    int error = 0;
    std::thread flusher([&] {
        const bool ok = commit();
        const int e = errno;
        const std::lock_guard lock(mutex);
        committed = ok;
        error = e;
        done = true;
        doneSignal.notify_one();
    });
    std::exception_ptr failure;
    std::unique_lock lock(mutex);
    while (!done) {
        doneSignal.wait_for(lock, std::chrono::milliseconds(4));
        if (done || failure)
            continue;
        lock.unlock();
        try {
            poll();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
    }
    lock.unlock();
    flusher.join();
    if (failure)
        std::rethrow_exception(failure);
    errno = error;
    return committed;
}

void AtomicFile::discard() {
    // Removed while still locked, so no cleaner takes it for a stale file first.
    if (!m_tempName.empty() && m_folder.isOpen())
        ::unlinkat(m_folder.get(), m_tempName.c_str(), 0);
    m_tempName.clear();
    m_tempPath.clear();
    m_fd.reset();
    m_lock.reset();
}

AtomicFile::~AtomicFile() {
    discard();
}

int removeStaleTemporaryFiles(const std::string& folder,
                              const std::function<bool(std::string_view)>& isTarget) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                                  &::closedir);
    if (!dir)
        return 0;
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && isTemporaryName(name, isTarget))
            candidates.emplace_back(name);
    }
    int removed = 0;
    for (const std::string& name : candidates) {
        if (removeIfStale(::dirfd(dir.get()), name, isCurrentTemporaryName(name)))
            ++removed;
    }
    return removed;
}

} // namespace vaultry
