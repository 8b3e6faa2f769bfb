#include "core/search/NeedleScan.h"

#include "core/text/Ascii.h"
#include "core/text/ByteScan.h"

namespace vaultry::detail {

SearchNeedle makeNeedle(std::string_view term) {
    SearchNeedle needle;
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

namespace {

#ifdef VAULTRY_AVX2
// The block loop of findNext with 32-byte blocks, for processors with AVX2 (the
// rest of the program does not assume them). Scans from p while a whole block
// pair fits, and leaves p where it stopped when it found nothing.
__attribute__((target("avx2"))) Hit findNextAvx2(const SearchNeedle& needle, const char*& p,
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

} // namespace

Hit findNext(const SearchNeedle& needle, const char* from, const char* limit, const char* dataEnd) {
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

bool occursIn(const SearchNeedle& needle, const char* begin, const char* end, const char* dataEnd) {
    const size_t len = needle.folded.size();
    if (size_t(end - begin) < len)
        return false;
    return findNext(needle, begin, end - len + 1, dataEnd).kind == Hit::Occurrence;
}

size_t occurrences(const SearchNeedle& needle, const char* begin, const char* limit,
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

} // namespace vaultry::detail
