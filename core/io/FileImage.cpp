#include "core/io/FileImage.h"

#include "core/Errors.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vaultry {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

size_t pageSize() {
    static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    return page;
}

size_t wholePages(uint64_t bytes) {
    const size_t page = pageSize();
    return size_t((bytes + page - 1) / page * page);
}

// The lease keeper's thread, which takes the lease signal with sigwaitinfo.
std::atomic<pid_t> g_keeper{0};

// The signal reaches another thread only while a lease is being taken (the
// kernel tells the whole process until the lease names the keeper): passed on.
extern "C" void onLeaseBreak(int sig, siginfo_t*, void*) {
    const int saved = errno;
    const pid_t keeper = g_keeper.load(std::memory_order_relaxed);
    if (keeper != 0)
        (void)::syscall(SYS_tgkill, ::getpid(), keeper, sig);
    errno = saved;
}

// Whether the file's pages may be mapped: only where they can always be read
// back, on a local fixed disk. A mapped page that can't be read (a disk pulled
// out, an I/O error, a network or FUSE file system that goes away) ends the
// program with SIGBUS where a read would only have failed; everywhere else the
// image is a copy.
bool mayMapFileOf(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x01021994: // tmpfs: memory, nothing to read back
        return true;
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0xF2F52010: // f2fs
        break;
    default: // FUSE, network file systems and anything unknown
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    // The block device must not be removable; a partition tells it by its disk.
    // Where it can't be read (btrfs shows no block device of its own), the file
    // system's kind decides.
    const std::string device = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                               std::to_string(minor(st.st_dev));
    for (const char* removable : {"/removable", "/../removable"}) {
        std::ifstream in(device + removable);
        char flag = 0;
        if (in >> flag)
            return flag == '0';
    }
    return true;
}

// The mappings of the images that read their files' pages. Should a page fail
// to come back all the same (the process was stopped for longer than the kernel
// waits for a lease to be given up, and the file was cut meanwhile), the SIGBUS
// handler puts pages of zeros in place of the whole mapping and marks the image
// lost, so that the reader goes on instead of the program ending. Read by the
// handler without a lock: a slot is filled before its start is set, and emptied
// by its start.
struct MappedRange {
    std::atomic<uintptr_t> from{0};
    std::atomic<uintptr_t> to{0};
    std::atomic<std::atomic<bool>*> lost{nullptr};
};
constexpr size_t kMaxLeases = 256;
MappedRange g_mapped[kMaxLeases];
struct sigaction g_busBefore {};

extern "C" void onBusError(int sig, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (MappedRange& range : g_mapped) {
        const uintptr_t from = range.from.load(std::memory_order_acquire);
        const uintptr_t to = range.to.load(std::memory_order_relaxed);
        if (from == 0 || at < from || at >= to)
            continue;
        (void)::mmap(reinterpret_cast<void*>(from), to - from, PROT_READ,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
        if (std::atomic<bool>* lost = range.lost.load(std::memory_order_relaxed))
            lost->store(true);
        return; // the read is done again, on the zeros
    }
    // Not an image's: whatever was there before.
    if ((g_busBefore.sa_flags & SA_SIGINFO) != 0 && g_busBefore.sa_sigaction != nullptr) {
        g_busBefore.sa_sigaction(sig, info, context);
    } else if (g_busBefore.sa_handler != SIG_DFL && g_busBefore.sa_handler != SIG_IGN) {
        g_busBefore.sa_handler(sig);
    } else {
        (void)::sigaction(SIGBUS, &g_busBefore, nullptr); // the fault comes again
    }
}

} // namespace

// The leases of the images that read their files' pages, and the thread that
// answers the kernel when a program wants to write to one of those files. The
// kernel tells of that with a signal of its own to the process (F_SETSIG); its
// handler only wakes the keeper, which asks every leased descriptor whether its
// lease is being broken (F_GETLEASE) and turns those images into copies before
// giving their leases up. Images of more files than kMaxLeases are copies from
// the start, so that the leases never take many of the program's descriptors.
class ImageLeases {
public:
    static ImageLeases& instance() {
        static ImageLeases* leases = new ImageLeases; // lives as long as the process
        return *leases;
    }

    // Takes a lease on the image's descriptor and keeps it; false when the kernel
    // or the program can't (the image then has to be a copy).
    // The size is the one the mapping was made for: a file that changed since
    // it was opened is copied as it is now. The image is listed, and reads the
    // file, only once all is done: the keeper touches listed images only.
    bool lease(FileImage& image, uint64_t size) {
        if (m_signal == 0)
            return false;
        const std::lock_guard lock(m_mutex);
        if (m_leased.size() >= kMaxLeases)
            return false;
        const int fd = image.m_fd.get();
        // The signal first: the lease's own notice would be SIGIO, whose default
        // ends the program. Under the lock, so that a break the kernel signals at
        // once finds the image listed. The keeper thread is the one to be told:
        // the thread that took the lease may end long before the image, and a
        // notice to the whole process may reach a thread that can't take it at
        // once (one of Vaultry's own, waiting in the very open that broke the
        // lease), which would hold the writer back until the kernel takes the
        // lease away by itself.
        if (::fcntl(fd, F_SETSIG, m_signal) != 0 || ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0)
            return false;
        struct f_owner_ex owner {};
        owner.type = F_OWNER_TID;
        owner.pid = m_keeper;
        struct stat st {};
        if (::fcntl(fd, F_SETOWN_EX, &owner) != 0 || ::fstat(fd, &st) != 0 ||
            uint64_t(st.st_size) != size) {
            (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
            return false;
        }
        image.m_leased = true;
        image.m_readsTheFile.store(true);
        m_leased.push_back(&image);
        for (MappedRange& range : g_mapped) {
            if (range.from.load() != 0)
                continue;
            range.to.store(reinterpret_cast<uintptr_t>(image.m_data) + image.m_mapped);
            range.lost.store(&image.m_lost);
            range.from.store(reinterpret_cast<uintptr_t>(image.m_data), std::memory_order_release);
            break;
        }
        return true;
    }

    // Forgets the image (it goes); its lease goes with its descriptor.
    void forget(FileImage& image) {
        const std::lock_guard lock(m_mutex);
        m_leased.erase(std::remove(m_leased.begin(), m_leased.end(), &image), m_leased.end());
        unmark(image);
    }

private:
    ImageLeases() {
        struct sigaction bus {};
        bus.sa_sigaction = onBusError;
        bus.sa_flags = SA_SIGINFO;
        sigemptyset(&bus.sa_mask);
        if (::sigaction(SIGBUS, &bus, &g_busBefore) != 0)
            return; // no leases: every image is a copy
        // A real-time signal nobody else handles.
        for (int sig = SIGRTMIN + 4; sig <= SIGRTMAX; ++sig) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
                continue;
            // The keeper blocks the signal and waits for it; no handler runs
            // there, so that it answers at once whatever the other threads do.
            std::promise<pid_t> keeper;
            std::future<pid_t> started = keeper.get_future();
            std::thread([this, &keeper, sig] {
                sigset_t set;
                sigemptyset(&set);
                sigaddset(&set, sig);
                (void)::pthread_sigmask(SIG_BLOCK, &set, nullptr);
                keeper.set_value(::gettid());
                keep(set);
            }).detach();
            m_keeper = started.get();
            g_keeper.store(m_keeper);
            struct sigaction action {};
            action.sa_sigaction = onLeaseBreak;
            action.sa_flags = SA_SIGINFO | SA_RESTART;
            sigemptyset(&action.sa_mask);
            if (::sigaction(sig, &action, nullptr) != 0)
                return; // no leases: every image is a copy (the keeper just waits)
            m_signal = sig;
            return;
        }
    }

    // The mapping of the image is no longer the file's. Under m_mutex.
    static void unmark(const FileImage& image) {
        for (MappedRange& range : g_mapped)
            if (range.from.load() == reinterpret_cast<uintptr_t>(image.m_data))
                range.from.store(0);
    }

    // Waits for the lease signal and lets go of every lease the kernel wants
    // back, each image a copy first.
    void keep(const sigset_t& set) {
        for (;;) {
            siginfo_t info{};
            if (::sigwaitinfo(&set, &info) < 0)
                continue; // EINTR: another signal's handler ran here
            const std::lock_guard lock(m_mutex);
            for (auto it = m_leased.begin(); it != m_leased.end();) {
                FileImage& image = **it;
                if (::fcntl(image.m_fd.get(), F_GETLEASE) == F_RDLCK) {
                    ++it;
                    continue;
                }
                const std::lock_guard imageLock(image.m_mutex);
                image.becomeACopy();
                unmark(image);
                it = m_leased.erase(it);
            }
        }
    }

    std::mutex m_mutex;
    std::vector<FileImage*> m_leased;
    int m_signal = 0;
    pid_t m_keeper = 0; // the thread that runs keep()
};

std::unique_ptr<FileImage> FileImage::of(FileHandle fd, uint64_t size, const std::string& path) {
    std::unique_ptr<FileImage> image(new FileImage);
    if (size > 0 && mayMapFileOf(fd.get())) {
        // The file's own pages, mapped before the lease is taken: once the kernel
        // grants it, nobody has the file open for writing, and nobody can change
        // it before the image has let go of it.
        void* mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
        if (mapped != MAP_FAILED) {
            image->m_data = static_cast<const char*>(mapped);
            image->m_size = size;
            image->m_mapped = wholePages(size);
            image->m_fd = std::move(fd);
            // The memory the copy will need when a writer comes, had now (address
            // space and commit, no page of it touched): letting go of the lease
            // then never waits for memory nor fails for the want of it.
            void* reserve = ::mmap(nullptr, image->m_mapped, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            image->m_reserve = reserve == MAP_FAILED ? nullptr : reserve;
            if (image->m_reserve != nullptr && ImageLeases::instance().lease(*image, size))
                return image;
            fd = std::move(image->m_fd);
            if (image->m_reserve != nullptr)
                ::munmap(image->m_reserve, image->m_mapped);
            image->m_reserve = nullptr;
            ::munmap(mapped, image->m_mapped);
            image->m_data = nullptr;
            image->m_size = image->m_mapped = 0;
        }
    }
    // A copy, read to the end of the file: one mapping sized from the file (in huge
    // pages where it is large), grown only when the file has grown meanwhile.
    size_t room = wholePages(std::max<uint64_t>(size, 1) + 1);
    if (room >= kHugePage)
        room = (room + kHugePage - 1) / kHugePage * kHugePage;
    void* at = ::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        throw std::bad_alloc();
    if (room >= kHugePage)
        (void)::madvise(at, room, MADV_HUGEPAGE);
    char* bytes = static_cast<char*>(at);
    uint64_t have = 0;
    for (;;) {
        if (have == room) {
            void* grown = ::mremap(bytes, room, room * 2, MREMAP_MAYMOVE);
            if (grown == MAP_FAILED) {
                ::munmap(bytes, room);
                throw std::bad_alloc();
            }
            bytes = static_cast<char*>(grown);
            room *= 2;
        }
        const ssize_t got = readSome(fd.get(), bytes + have, size_t(room - have));
        if (got < 0) {
            const int error = errno;
            ::munmap(bytes, room);
            throw VaultryError("Cannot read file " + path + ": " + std::strerror(error));
        }
        if (got == 0)
            break;
        have += uint64_t(got);
    }
    (void)::mprotect(bytes, room, PROT_READ);
    image->m_data = bytes;
    image->m_size = have;
    image->m_mapped = room;
    return image;
}

FileImage::~FileImage() {
    // Also when the image no longer reads the file: the keeper may still be
    // letting go of the lease, and forget waits for it.
    if (m_leased)
        ImageLeases::instance().forget(*this);
    if (m_data != nullptr)
        ::munmap(const_cast<char*>(m_data), m_mapped);
    if (m_reserve != nullptr)
        ::munmap(m_reserve, m_mapped);
}

uint64_t FileImage::heldBytes() const {
    return readsTheFile() ? 0 : m_mapped;
}

void FileImage::forgetPages(uint64_t from, uint64_t to) const {
    if (!readsTheFile())
        return;
    const uint64_t page = pageSize();
    const uint64_t first = (from + page - 1) / page * page;
    const uint64_t last = std::min<uint64_t>(to, m_size) / page * page;
    if (first >= last)
        return;
    const std::lock_guard lock(m_mutex);
    // Only the file's own pages: a copy's bytes would be lost.
    if (m_readsTheFile.load())
        (void)::madvise(const_cast<char*>(m_data + first), size_t(last - first), MADV_DONTNEED);
}

void FileImage::becomeACopy() {
    // The same bytes, in the memory set aside for them, moved over the mapping in
    // one step: a reader on another thread reads the file's pages up to that
    // moment and the copy from then on, the same bytes at the same addresses.
    void* copy = m_reserve;
    m_reserve = nullptr;
    std::memcpy(copy, m_data, size_t(m_size));
    (void)::mprotect(copy, m_mapped, PROT_READ);
    if (::mremap(copy, m_mapped, m_mapped, MREMAP_MAYMOVE | MREMAP_FIXED,
                 const_cast<char*>(m_data)) == MAP_FAILED) {
        // Not seen in practice (the kernel had no room to move the mapping): the
        // file's pages must go all the same, since the writer may cut the file.
        // Pages of zeros take their place, which cost no memory; the image is
        // lost, and the tree reads its names as empty.
        ::munmap(copy, m_mapped);
        (void)::mmap(const_cast<char*>(m_data), m_mapped, PROT_READ,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
        m_lost.store(true);
    }
    m_readsTheFile.store(false);
    (void)::fcntl(m_fd.get(), F_SETLEASE, F_UNLCK);
    m_fd.reset();
}

void FileImage::dropLeaseAsTheKernelWould() const {
    if (m_fd.isOpen())
        (void)::fcntl(m_fd.get(), F_SETLEASE, F_UNLCK);
}

} // namespace vaultry
