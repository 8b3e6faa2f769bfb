// A 64-bit hash of a file's bytes, fed in pieces of any size: XXH64 with seed 0,
// so that other tools can compute the same value (`xxhsum -H64`). Vaultry uses it
// to tell whether a file beside a catalog was written for exactly that catalog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vaultry {

class ContentHash {
public:
    ContentHash();
    // Adds bytes; the result is the same however the bytes are split.
    void add(const void* data, size_t size);
    void add(std::string_view bytes) { add(bytes.data(), bytes.size()); }
    // The hash of all bytes added so far; more may be added afterwards.
    [[nodiscard]] uint64_t value() const;

    // The hash of one piece of bytes.
    [[nodiscard]] static uint64_t of(std::string_view bytes);

private:
    uint64_t m_lanes[4];
    uint64_t m_total = 0;
    unsigned char m_pending[32];
    size_t m_pendingSize = 0;
};

// The hash as 16 lower-case hex digits, and back (false for anything else).
[[nodiscard]] std::string hashText(uint64_t hash);
[[nodiscard]] bool parseHashText(std::string_view text, uint64_t& hash);

// The hash of the bytes of the file open on fd, from where it stands to its end,
// and their number, read in chunks; false when it can't be read.
[[nodiscard]] bool hashOpenFile(int fd, uint64_t& hash, uint64_t& size);

} // namespace vaultry
