#include "core/search/CatalogSearch.h"

#include "core/catalog/CatalogFormat.h"
#include "core/search/LineBlockReader.h"
#include "core/text/Ascii.h"
#include "core/text/ByteScan.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vaultry {

namespace {

using Needle = detail::SearchNeedle;

constexpr std::array<unsigned char, 256> makeFoldTable() {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = static_cast<unsigned char>(foldAscii(char(c)));
    return table;
}
constexpr std::array<unsigned char, 256> kFold = makeFoldTable();

Needle makeNeedle(std::string_view term) {
    Needle needle;
    needle.folded = foldAsciiText(term);
    if (needle.folded.empty())
        return needle;
    needle.first = static_cast<unsigned char>(needle.folded.front());
    needle.last = static_cast<unsigned char>(needle.folded.back());
    // OR-ing 0x20 into a text byte maps exactly the capital and the small form of a
    // letter onto the small one, so the block compare folds without a table.
    const auto caseBit = [](unsigned char c) -> unsigned char {
        return (c >= 'a' && c <= 'z') ? 0x20 : 0;
    };
    needle.firstCase = caseBit(needle.first);
    needle.lastCase = caseBit(needle.last);
    return needle;
}

// True when the folded bytes at p equal the needle's bytes [from, to).
[[nodiscard]] inline bool equalsFolded(const char* p, const Needle& needle, size_t from,
                                       size_t to) {
    const auto* t = reinterpret_cast<const unsigned char*>(needle.folded.data());
    const auto* h = reinterpret_cast<const unsigned char*>(p);
    for (size_t j = from; j < to; ++j)
        if (kFold[h[j]] != t[j])
            return false;
    return true;
}

struct Hit {
    enum Kind { None, Occurrence, Nul } kind = None;
    const char* at = nullptr;
};

#ifdef VAULTRY_AVX2
// The block loop of findNext with 32-byte blocks, for processors with AVX2 (the
// rest of the program does not assume them). Scans from p while a whole block
// pair fits, and leaves p where it stopped when it found nothing.
__attribute__((target("avx2"))) Hit findNextAvx2(const Needle& needle, const char*& p,
                                                 const char* limit, const char* dataEnd) {
    const size_t len = needle.folded.size();
    const size_t lastOffset = len - 1;
    const __m256i first = _mm256_set1_epi8(char(needle.first));
    const __m256i firstCase = _mm256_set1_epi8(char(needle.firstCase));
    const __m256i last = _mm256_set1_epi8(char(needle.last));
    const __m256i lastCase = _mm256_set1_epi8(char(needle.lastCase));
    const __m256i zero = _mm256_setzero_si256();
    while (limit - p >= 32 && size_t(dataEnd - p) >= lastOffset + 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + lastOffset));
        const __m256i ends =
            _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, firstCase), first),
                             _mm256_cmpeq_epi8(_mm256_or_si256(b, lastCase), last));
        unsigned mask =
            unsigned(_mm256_movemask_epi8(_mm256_or_si256(ends, _mm256_cmpeq_epi8(a, zero))));
        while (mask != 0) {
            const char* at = p + __builtin_ctz(mask);
            if (*at == '\0')
                return {Hit::Nul, at};
            if (len <= 2 || equalsFolded(at, needle, 1, lastOffset))
                return {Hit::Occurrence, at};
            mask &= mask - 1;
        }
        p += 32;
    }
    return {};
}
#endif

// The first event in [from, limit), in text order: a NUL byte, or the start of a
// folded occurrence of the needle that ends at or before dataEnd. Bytes up to
// dataEnd may be read. The needle is not empty and holds no NUL.
Hit findNext(const Needle& needle, const char* from, const char* limit, const char* dataEnd) {
    const size_t len = needle.folded.size();
    const char* p = from;
#ifdef VAULTRY_AVX2
    if (detail::useAvx2) {
        const Hit hit = findNextAvx2(needle, p, limit, dataEnd);
        if (hit.kind != Hit::None)
            return hit;
    }
#endif
#ifdef VAULTRY_SSE2
    const size_t lastOffset = len - 1;
    if (limit > p) {
        // Two 16-byte blocks per step: one at the candidate starts, one where their
        // last byte would be. A candidate must match both ends; only those are
        // compared in full. Zero bytes in the first block end the text.
        const __m128i first = _mm_set1_epi8(char(needle.first));
        const __m128i firstCase = _mm_set1_epi8(char(needle.firstCase));
        const __m128i last = _mm_set1_epi8(char(needle.last));
        const __m128i lastCase = _mm_set1_epi8(char(needle.lastCase));
        const __m128i zero = _mm_setzero_si128();
        while (limit - p >= 16 && size_t(dataEnd - p) >= lastOffset + 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + lastOffset));
            const __m128i ends = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstCase), first),
                                               _mm_cmpeq_epi8(_mm_or_si128(b, lastCase), last));
            unsigned mask =
                unsigned(_mm_movemask_epi8(_mm_or_si128(ends, _mm_cmpeq_epi8(a, zero))));
            while (mask != 0) {
                const char* at = p + __builtin_ctz(mask);
                if (*at == '\0')
                    return {Hit::Nul, at};
                if (len <= 2 || equalsFolded(at, needle, 1, lastOffset))
                    return {Hit::Occurrence, at};
                mask &= mask - 1;
            }
            p += 16;
        }
    }
#endif
    // The tail, too short for a block pair (everything, without SSE2).
    for (; p < limit; ++p) {
        if (*p == '\0')
            return {Hit::Nul, p};
        if (size_t(dataEnd - p) >= len && equalsFolded(p, needle, 0, len))
            return {Hit::Occurrence, p};
    }
    return {};
}

// True when the needle occurs in [begin, end), which holds no NUL; dataEnd bounds
// the bytes that may be read.
[[nodiscard]] bool occursIn(const Needle& needle, const char* begin, const char* end,
                            const char* dataEnd) {
    const size_t len = needle.folded.size();
    if (size_t(end - begin) < len)
        return false;
    return findNext(needle, begin, end - len + 1, dataEnd).kind == Hit::Occurrence;
}

// The bytes at the start of a text that tell which of two terms to scan for, in
// texts of at least kTermSampleFrom bytes.
constexpr size_t kTermSample = 4096;
constexpr size_t kTermSampleFrom = size_t(32) << 10;

// The number of occurrences of the needle that start in [begin, limit), up to a
// NUL byte; dataEnd bounds the bytes that may be read.
size_t occurrences(const Needle& needle, const char* begin, const char* limit,
                   const char* dataEnd) {
    size_t count = 0;
    for (const char* p = begin; p < limit;) {
        const Hit hit = findNext(needle, p, limit, dataEnd);
        if (hit.kind != Hit::Occurrence)
            break;
        ++count;
        p = hit.at + 1;
    }
    return count;
}

} // namespace

CatalogSearcher::CatalogSearcher(std::string_view term1, std::string_view term2) {
    const auto holdsLineEnd = [](std::string_view term) {
        return term.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    };
    m_matchesNothing = term1.empty() || holdsLineEnd(term1) || holdsLineEnd(term2);
    // The text is scanned for the longer term, which has fewer candidate places,
    // unless the text shows the other to be rarer (searchBlock); the other term is
    // checked only in the lines the scan finds.
    if (term2.size() > term1.size()) {
        m_scan = makeNeedle(term2);
        m_check = makeNeedle(term1);
    } else {
        m_scan = makeNeedle(term1);
        m_check = makeNeedle(term2);
    }
}

bool CatalogSearcher::matchesLine(std::string_view line) const {
    if (m_matchesNothing)
        return false;
    const char* begin = line.data();
    const char* end = begin + line.size();
    return occursIn(m_scan, begin, end, end) &&
           (m_check.folded.empty() || occursIn(m_check, begin, end, end));
}

int64_t CatalogSearcher::searchText(std::string_view text, const LineFn& onLine,
                                    const PollFn& poll) const {
    poll();
    return searchBlock(text, onLine, poll).found;
}

CatalogSearcher::BlockResult CatalogSearcher::searchBlock(std::string_view text,
                                                          const LineFn& onLine,
                                                          const PollFn& poll) const {
    BlockResult result;
    if (m_matchesNothing)
        return result;
    const char* const dataEnd = text.data() + text.size();
    // With two terms the text is scanned for the one that occurs less often, as
    // its start shows; the longer one when the text is short or they tie.
    const Needle* scan = &m_scan;
    const Needle* check = &m_check;
    if (!m_check.folded.empty() && text.size() >= kTermSampleFrom &&
        occurrences(m_check, text.data(), text.data() + kTermSample, dataEnd) <
            occurrences(m_scan, text.data(), text.data() + kTermSample, dataEnd))
        std::swap(scan, check);
    const size_t len = scan->folded.size();
    const char* pos = text.data();
    const char* lineFloor = pos; // no line starts before it that is still to be looked at
    const char* nextPoll = pos + std::min(kPollStep, text.size());
    while (pos < dataEnd) {
        if (pos >= nextPoll) {
            poll();
            nextPoll = pos + std::min(kPollStep, size_t(dataEnd - pos));
        }
        const Hit hit = findNext(*scan, pos, nextPoll, dataEnd);
        if (hit.kind == Hit::None) {
            pos = nextPoll;
            continue;
        }
        if (hit.kind == Hit::Nul) {
            result.endedAtNul = true; // every line before the NUL is done
            break;
        }
        // The term holds no line end, so the occurrence lies inside one line.
        const char* lineStart = hit.at;
        while (lineStart > lineFloor && !isLineEndByte(lineStart[-1]))
            --lineStart;
        const char* lineEnd = hit.at + len;
        while (lineEnd < dataEnd && !isLineEndByte(*lineEnd) && *lineEnd != '\0')
            ++lineEnd;
        if (check->folded.empty() || occursIn(*check, lineStart, lineEnd, dataEnd)) {
            onLine(std::string_view(lineStart, size_t(lineEnd - lineStart)));
            ++result.found;
        }
        // Each line is reported once: go on at its end (a NUL there ends the text at
        // the next scan step).
        pos = lineEnd;
        lineFloor = lineEnd;
    }
    return result;
}

CatalogSearcher::BlockResult CatalogSearcher::searchRange(int fd, const std::string& path,
                                                          uint64_t begin, uint64_t end,
                                                          std::vector<char>& buffer,
                                                          const FoundFn& onLine,
                                                          const PollFn& poll) const {
    BlockResult result;
    if (m_matchesNothing)
        return result;
    LineBlockReader reader(fd, path, buffer, begin, end);
    std::string_view block;
    uint64_t offset = 0;
    bool first = true;
    while (reader.next(block, offset)) {
        if (!first)
            poll(); // between two chunks: a read may have waited for the disk
        first = false;
        const char* const base = block.data();
        result.found +=
            searchBlock(
                block,
                [&](std::string_view line) { onLine(line, offset + uint64_t(line.data() - base)); },
                poll)
                .found;
    }
    result.endedAtNul = reader.endedAtNul();
    return result;
}

int64_t CatalogSearcher::searchFile(const std::string& path, const FoundFn& onLine,
                                    const PollFn& poll) const {
    const FileHandle fd = openCatalogFile(path);
    poll();
    std::vector<char> buffer;
    return searchRange(fd.get(), path, 0, LineBlockReader::kToTheEnd, buffer, onLine, poll).found;
}

} // namespace vaultry
