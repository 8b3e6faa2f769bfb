#include "core/io/FileIo.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace vaultry {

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

bool AtomicFile::open(const std::string& path, mode_t mode) {
    discard();
    m_path = path;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    m_tempPath = folder + ".vaultry-XXXXXX";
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
    const std::size_t slash = m_path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : m_path.substr(0, slash + 1);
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
