#include "core/catalog/HugeArray.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace vaultry::detail {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

// Maps bytes of fresh memory starting on a huge-page boundary, so that the
// kernel can back all of it with huge pages.
void* mapAligned(size_t bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    bytes = (bytes + page - 1) / page * page; // munmap takes whole pages only
    if (bytes < kHugePage) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return p;
    }
    const size_t span = bytes + kHugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const uintptr_t tail = aligned + bytes;
    if (start + span > tail)
        munmap(reinterpret_cast<void*>(tail), start + span - tail);
    void* p = reinterpret_cast<void*>(aligned);
    (void)madvise(p, bytes, MADV_HUGEPAGE); // a hint; ignored where unsupported
    return p;
}

} // namespace

void* hugeMap(size_t bytes) {
    return mapAligned(bytes);
}

void* hugeRemap(void* old, size_t oldBytes, size_t newBytes) {
    if (newBytes < kHugePage) {
        void* p = mremap(old, oldBytes, newBytes, MREMAP_MAYMOVE);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return p;
    }
    // Move the old pages into a new aligned range without copying them. The target
    // is mapped first and replaced in one step, so no other mapping can take the
    // range meanwhile. (valgrind's memcheck loses track of such a move and reports
    // writes to the moved pages as invalid; they are not.)
    void* target = mapAligned(newBytes);
    void* p = mremap(old, oldBytes, newBytes, MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (p == MAP_FAILED) {
        munmap(target, newBytes);
        throw std::bad_alloc();
    }
    (void)madvise(p, newBytes, MADV_HUGEPAGE);
    return p;
}

void hugeUnmap(void* p, size_t bytes) {
    munmap(p, bytes);
}

} // namespace vaultry::detail
