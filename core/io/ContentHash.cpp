/*
 * Hashes a stream of bytes in stripes of 32, each spread over four 64-bit lanes. add mixes whole
 * stripes into the lanes and holds back a rest of fewer than 32 bytes for the next call; value
 * folds lanes, total length and that rest into one number without changing the state. hashOpenFile
 * feeds a file through the same path, and the text functions convert the result to hex digits and
 * back.
 */
#include "core/io/ContentHash.h"

#include "core/io/FileIo.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace vaultry {

namespace {

// Fixed by XXH64: with any other value the hashes would no longer match those of other tools.
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

// r has to lie between 1 and 63; 0 would shift by the full 64 bits, which is undefined.
inline uint64_t rotl(uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

// Little-endian reads, whatever the alignment.
inline uint64_t read64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

inline uint32_t read32(const unsigned char* p) {
    // Each byte is widened before its shift, as a byte from 0x80 up shifted by 24 would overflow
    // an int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t round(uint64_t acc, uint64_t input) {
    acc += input * kPrime2;
    acc = rotl(acc, 31);
    return acc * kPrime1;
}

inline uint64_t mergeRound(uint64_t acc, uint64_t lane) {
    acc ^= round(0, lane);
    return acc * kPrime1 + kPrime4;
}

inline void stripe(uint64_t* lanes, const unsigned char* p) {
    lanes[0] = round(lanes[0], read64(p));
    lanes[1] = round(lanes[1], read64(p + 8));
    lanes[2] = round(lanes[2], read64(p + 16));
    lanes[3] = round(lanes[3], read64(p + 24));
}

} // namespace

// The start values XXH64 derives from its seed, here 0; the sums wrap around, as unsigned numbers
// may.
ContentHash::ContentHash()
    : m_lanes{kPrime1 + kPrime2, kPrime2, 0, uint64_t(0) - kPrime1}, m_pending{} {}

void ContentHash::add(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    m_total += size;
    if (m_pendingSize > 0) {
        // Fills up a stripe begun earlier. With 20 bytes pending and 50 added, 12 complete it, one
        // more stripe goes straight from the input, and 6 are left pending.
        const size_t take = std::min(size, sizeof m_pending - m_pendingSize);
        std::memcpy(m_pending + m_pendingSize, p, take);
        m_pendingSize += take;
        p += take;
        size -= take;
        if (m_pendingSize < sizeof m_pending)
            return;
        stripe(m_lanes, m_pending);
        m_pendingSize = 0;
    }
    // The lanes in locals: the compiler keeps them in registers.
    uint64_t lanes[4] = {m_lanes[0], m_lanes[1], m_lanes[2], m_lanes[3]};
    for (; size >= 32; p += 32, size -= 32)
        stripe(lanes, p);
    std::memcpy(m_lanes, lanes, sizeof lanes);
    if (size > 0) {
        std::memcpy(m_pending, p, size);
        m_pendingSize = size;
    }
}

uint64_t ContentHash::value() const {
    uint64_t h;
    // Goes by the total, not the pending bytes: after exactly 32 bytes nothing is pending, yet the
    // lanes hold them.
    if (m_total >= 32) {
        h = rotl(m_lanes[0], 1) + rotl(m_lanes[1], 7) + rotl(m_lanes[2], 12) + rotl(m_lanes[3], 18);
        for (const uint64_t lane : m_lanes)
            h = mergeRound(h, lane);
    } else {
        h = kPrime5; // the seed, 0, plus the fifth prime
    }
    h += m_total;
    // The rest goes in by falling widths: 15 bytes are one step of 8, one of 4 and three of 1.
    const unsigned char* p = m_pending;
    size_t left = m_pendingSize;
    for (; left >= 8; p += 8, left -= 8) {
        h ^= round(0, read64(p));
        h = rotl(h, 27) * kPrime1 + kPrime4;
    }
    if (left >= 4) {
        h ^= uint64_t(read32(p)) * kPrime1;
        h = rotl(h, 23) * kPrime2 + kPrime3;
        p += 4;
        left -= 4;
    }
    for (; left > 0; ++p, --left) {
        h ^= uint64_t(*p) * kPrime5;
        h = rotl(h, 11) * kPrime1;
    }
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h;
}

uint64_t ContentHash::of(std::string_view bytes) {
    ContentHash hash;
    hash.add(bytes);
    return hash.value();
}

std::string hashText(uint64_t hash) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Filled from the last digit, so small values keep their leading zeros: 255 ends in "ff" after
    // fourteen zeros.
    for (int i = 15; i >= 0; --i, hash >>= 4)
        text[size_t(i)] = kDigits[hash & 15];
    return text;
}

bool parseHashText(std::string_view text, uint64_t& hash) {
    if (text.size() != 16)
        return false;
    uint64_t value = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return false;
        value = value << 4 | uint64_t(digit);
    }
    // Set only once all 16 digits are right; on false the caller's value is untouched.
    hash = value;
    return true;
}

bool hashOpenFile(int fd, uint64_t& hash, uint64_t& size) {
    std::vector<char> buffer(size_t(256) << 10);
    ContentHash content;
    uint64_t total = 0;
    for (;;) {
        // May bring fewer bytes than asked for; only 0 ends the file, and the split doesn't affect
        // the hash.
        const ssize_t got = readSome(fd, buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        content.add(buffer.data(), size_t(got));
        total += uint64_t(got);
    }
    hash = content.value();
    size = total;
    return true;
}

} // namespace vaultry
