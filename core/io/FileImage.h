// The bytes of a file, read where they lie for as long as the image lives.
//
// Where the file lies on a local fixed disk (ext2/3/4, xfs, btrfs, f2fs or tmpfs,
// on a block device that is not removable), so that its pages can always be read
// back, and the kernel grants Vaultry a read lease on it (Vaultry owns the file
// or may take leases, and nobody has the file open for writing), the image is the
// file's own pages mapped read-only: they stay in the page cache, cost the program
// no memory of its own and no copy, and a reader that has passed them can let
// them go from the program's resident set. The lease makes the kernel hold back
// any program that opens the file for writing or truncates it until Vaultry lets
// go: the image first copies the mapped bytes into memory of its own, set aside
// when the lease was taken, at the very same addresses, then gives the lease up,
// so that a reader never sees a byte change or vanish. Where no lease can be had, the image is a
// copy read into memory of its own. Either way the image holds the bytes the file had when the
// image was made, unchanged, for as long as it lives.
#pragma once

#include "core/io/FileIo.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace vaultry {

class FileImage {
public:
    // The image of the regular file open for reading on fd, which the image takes
    // over; size is what fstat told of it. A copy reads the file to its end,
    // whatever the size said. Throws VaultryError ("Cannot read file PATH: " and
    // why) when the copy can't be read, std::bad_alloc when there is no memory for
    // it.
    static std::unique_ptr<FileImage> of(FileHandle fd, uint64_t size, const std::string& path);
    ~FileImage();
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;

    // The bytes; nullptr for an empty image. They never move.
    [[nodiscard]] const char* data() const { return m_data; }
    [[nodiscard]] uint64_t size() const { return m_size; }
    // True while the image reads the file's own pages under a lease.
    [[nodiscard]] bool readsTheFile() const { return m_readsTheFile.load(); }
    // True when the file's bytes could not be kept: no room to move the copy into
    // place as the image let go of the file, or the file cut after the kernel
    // took the lease away (the program was stopped for longer than the kernel
    // waits for it). The image then reads as zeros, and a tree's names as empty.
    [[nodiscard]] bool lost() const { return m_lost.load(); }
    // The memory the image holds of its own: the copy's bytes, 0 while it reads
    // the file's pages.
    [[nodiscard]] uint64_t heldBytes() const;

    // Lets the program's resident set go of the file's pages that lie wholly
    // within [from, to): they stay in the page cache and come back when they are
    // read again. Changes nothing for a copy, whose bytes are its own.
    void forgetPages(uint64_t from, uint64_t to) const;

    // For the tests: lets go of the lease without a copy, as the kernel takes it
    // when the program does not answer in time (it was stopped).
    void dropLeaseAsTheKernelWould() const;

private:
    FileImage() = default;
    friend class ImageLeases;

    // While the lease is held: copies the mapped bytes into memory of the image's
    // own at the same addresses and gives the lease up, when the kernel asks for
    // it (a writer waits) or always when asked to. Under m_mutex.
    void becomeACopy();

    const char* m_data = nullptr;
    uint64_t m_size = 0;
    uint64_t m_mapped = 0; // bytes of the mapping at m_data (whole pages)
    FileHandle m_fd;       // the leased descriptor while the image reads the file
    std::atomic<bool> m_readsTheFile{false};
    bool m_leased = false;     // a lease was taken for the image (set once, when made)
    void* m_reserve = nullptr; // while the lease is held: m_mapped bytes for the copy
    std::atomic<bool> m_lost{false};
    mutable std::mutex m_mutex; // between forgetPages and becomeACopy
};

} // namespace vaultry
