// The ASCII block scan of the catalog search: a term with ASCII letters folded,
// found in a text by comparing blocks of 16 or 32 bytes at once (SSE2, AVX2 where
// the processor has it) at the places where the term's first and last bytes both
// fit. Used by CatalogSearcher and by its scan with every letter's case ignored.
#pragma once

#include "core/text/ByteScan.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vaultry::detail {

// A folded search term and what the block scan needs of it.
struct SearchNeedle {
    std::string folded;
    unsigned char first = 0;     // folded first byte
    unsigned char last = 0;      // folded last byte
    unsigned char firstCase = 0; // 0x20 when the first byte is a letter, else 0
    unsigned char lastCase = 0;  // 0x20 when the last byte is a letter, else 0
};

// The needle of a term: the term with ASCII letters folded.
[[nodiscard]] SearchNeedle makeNeedle(std::string_view term);

// Every byte with ASCII letters folded.
inline constexpr std::array<unsigned char, 256> kFoldTable = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    return table;
}();

// True when the folded bytes at p equal the needle's bytes [from, to).
[[nodiscard]] inline bool equalsFolded(const char* p, const SearchNeedle& needle, size_t from,
                                       size_t to) {
    const auto* t = reinterpret_cast<const unsigned char*>(needle.folded.data());
    const auto* h = reinterpret_cast<const unsigned char*>(p);
    for (size_t j = from; j < to; ++j)
        if (kFoldTable[h[j]] != t[j])
            return false;
    return true;
}

// What the scan met: nothing, an occurrence of the needle, or a NUL byte.
struct Hit {
    enum Kind { None, Occurrence, Nul } kind = None;
    const char* at = nullptr;
};

// The first event in [from, limit), in text order: a NUL byte, or the start of a
// folded occurrence of the needle that ends at or before dataEnd. Bytes up to
// dataEnd may be read. The needle is not empty and holds no NUL.
[[nodiscard]] Hit findNext(const SearchNeedle& needle, const char* from, const char* limit,
                           const char* dataEnd);

// True when the needle occurs in [begin, end), which holds no NUL; dataEnd bounds
// the bytes that may be read.
[[nodiscard]] bool occursIn(const SearchNeedle& needle, const char* begin, const char* end,
                            const char* dataEnd);

// The number of occurrences of the needle that start in [begin, limit), up to a
// NUL byte; dataEnd bounds the bytes that may be read.
[[nodiscard]] size_t occurrences(const SearchNeedle& needle, const char* begin, const char* limit,
                                 const char* dataEnd);

// The start of the line that holds at: the byte after the last CR or LF in
// [floor, at), or floor when there is none.
[[nodiscard]] inline const char* lineStartBefore(const char* floor, const char* at) {
    const char* end = findLastLineEnd(floor, at);
    return end ? end + 1 : floor;
}

// The end of the line that goes on at p: the first CR, LF or NUL in [p, end), or
// end.
[[nodiscard]] inline const char* lineEndFrom(const char* p, const char* end) {
#ifdef VAULTRY_SSE2
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, zero)));
        if (mask)
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end && !isLineEndByte(*p) && *p != '\0')
        ++p;
    return p;
}

} // namespace vaultry::detail
