#include "core/io/FileIo.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace vaultry {

namespace {

std::string folderPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

ssize_t readSome(int fd, char* into, std::size_t n) {
    for (;;) {
        const ssize_t got = ::read(fd, into, n);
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

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool resolveSaveTarget(const std::string& path, std::string& target) {
    constexpr int kMostLinks = 40; // the kernel's own limit for a path
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        // A missing file, or one that can't be looked at, is the target as named:
        // creating or replacing it gives the caller's usual failure.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = std::move(current);
            return true;
        }
        if (links == kMostLinks) {
            errno = ELOOP;
            return false;
        }
        // st_size is the link's length on most file systems, 0 on some.
        std::string link(
            std::size_t(st.st_size) + 1 > PATH_MAX ? std::size_t(st.st_size) + 1 : PATH_MAX, '\0');
        ssize_t n = 0;
        for (;;) {
            n = ::readlink(current.c_str(), link.data(), link.size());
            if (n < 0)
                return false;
            if (std::size_t(n) < link.size())
                break;
            link.resize(link.size() * 2);
        }
        link.resize(std::size_t(n));
        if (!link.starts_with('/'))
            link.insert(0, folderPart(current));
        current = std::move(link);
    }
}

bool AtomicFile::open(const std::string& path, mode_t mode) {
    discard();
    if (!resolveSaveTarget(path, m_path))
        return false;
    m_tempPath = folderPart(m_path) + ".vaultry-XXXXXX";
    m_fd = FileHandle(::mkostemp(m_tempPath.data(), O_CLOEXEC));
    if (!m_fd.isOpen()) {
        m_tempPath.clear();
        return false;
    }
    if (::fchmod(m_fd.get(), mode) != 0) {
        discard();
        return false;
    }
    return true;
}

bool AtomicFile::write(std::string_view data) {
    return m_fd.isOpen() && writeAll(m_fd.get(), data);
}

bool AtomicFile::commit() {
    if (!m_fd.isOpen())
        return false;
    const bool flushed = ::fsync(m_fd.get()) == 0 && ::close(m_fd.release()) == 0;
    if (!flushed || ::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        const int error = errno;
        discard();
        errno = error;
        return false;
    }
    m_tempPath.clear();
    // Make the rename itself durable; the new file is in place either way.
    const std::string folder = m_path.find('/') == std::string::npos ? "." : folderPart(m_path);
    const FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
    m_fd.reset();
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
}

AtomicFile::~AtomicFile() {
    discard();
}

} // namespace vaultry
