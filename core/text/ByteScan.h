// The byte scans of the catalog readers: finding line ends forwards and
// backwards, counting line ends and finding the line of a node's parent, with
// SSE2 where the compiler targets it and a portable version everywhere else (or
// when VAULTRY_PORTABLE_SCAN is defined, which the tests build once so that both
// versions stay right). The search's own scan also has an AVX2 version, compiled
// for that instruction set alone and used when the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) && !defined(VAULTRY_PORTABLE_SCAN)
#define VAULTRY_SSE2 1
#include <emmintrin.h>
#endif

#if defined(VAULTRY_SSE2) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VAULTRY_AVX2 1
#include <immintrin.h>
#endif

namespace vaultry {

namespace detail {
// True when the processor runs AVX2 code; the program asks once.
[[nodiscard]] inline bool processorHasAvx2() {
#ifdef VAULTRY_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}
// Whether the scans take their AVX2 version: the processor's answer, which the
// tests turn off to check the SSE2 version on the same machine. Set it only while
// no scan runs.
inline bool useAvx2 = processorHasAvx2();
} // namespace detail

// True when the byte is a line end (CR or LF).
[[nodiscard]] inline bool isLineEndByte(char c) {
    return c == '\r' || c == '\n';
}

// The first CR or LF in [p, end), or end.
[[nodiscard]] inline const char* findLineEnd(const char* p, const char* end) {
#ifdef VAULTRY_SSE2
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (mask)
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

// The last CR or LF in [begin, end), or nullptr.
[[nodiscard]] inline const char* findLastLineEnd(const char* begin, const char* end) {
    const char* p = end;
#ifdef VAULTRY_SSE2
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (p - begin >= 16) {
        p -= 16;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (mask)
            return p + 31 - __builtin_clz(unsigned(mask));
    }
#endif
    while (p > begin) {
        --p;
        if (isLineEndByte(*p))
            return p;
    }
    return nullptr;
}

// Looks backwards through [begin, end) for the last byte that ends a line whose
// next line is indented by fewer than `indent` TAB or blank bytes (indent >= 1;
// a line end is an LF, or a CR that no LF follows). Looks at up to indent + 16
// bytes after end: the caller makes them readable and gives the text's own bytes
// there. Returns that byte, or nullptr.
[[nodiscard]] inline const char* findShallowerLineBackward(const char* begin, const char* end,
                                                           unsigned indent) {
    // The next line has fewer than `indent` indenting bytes when one of the
    // `indent` bytes after its line end is something else (a short line's own
    // line end counts as something else).
    const auto shallower = [indent](const char* lineEnd) {
        if (*lineEnd == '\r' && lineEnd[1] == '\n')
            return false; // the CR of a CR LF: the line ends at the LF
        if (!isLineEndByte(*lineEnd))
            return false;
        for (unsigned j = 1; j <= indent; ++j)
            if (lineEnd[j] != '\t' && lineEnd[j] != ' ')
                return true;
        return false;
    };
    const char* p = end;
#ifdef VAULTRY_SSE2
    // Up to eight following bytes are looked at in blocks; a deeper indent needs
    // a check per line end, and the lines are short there.
    constexpr unsigned kBlockIndent = 8;
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i blank = _mm_set1_epi8(' ');
    const unsigned looked = indent <= kBlockIndent ? indent : 0;
    while (p - begin >= 16) {
        p -= 16;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i ends =
            _mm_or_si128(_mm_cmpeq_epi8(v, lf),
                         _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(v, cr)));
        __m128i allIndent = _mm_set1_epi8(char(0xff));
        for (unsigned j = 1; j <= looked; ++j) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
            allIndent = _mm_and_si128(
                allIndent, _mm_or_si128(_mm_cmpeq_epi8(w, tab), _mm_cmpeq_epi8(w, blank)));
        }
        unsigned mask =
            unsigned(_mm_movemask_epi8(looked != 0 ? _mm_andnot_si128(allIndent, ends) : ends));
        while (mask != 0) {
            const int bit = 31 - __builtin_clz(mask);
            if (looked != 0 || shallower(p + bit))
                return p + bit;
            mask &= ~(1u << bit);
        }
    }
#endif
    while (p > begin) {
        --p;
        if (shallower(p))
            return p;
    }
    return nullptr;
}

// Counts the line ends in whole 64-byte blocks of [p, p + n) as long as no NUL
// byte occurs, adding them to ends. A line end is an LF, or a CR that no LF
// follows; p[-1] must be readable (the caller passes the byte before). Returns the
// number of bytes counted, a multiple of 64: the caller counts the rest (and the
// block holding a NUL) byte by byte.
inline size_t countLineEndBlocks(const char* p, size_t n, int64_t& ends) {
#ifdef VAULTRY_SSE2
    const __m128i vcr = _mm_set1_epi8('\r');
    const __m128i vlf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero; // per byte lane: line ends seen, at most 8 per 64 bytes
    int inAcc = 0;
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        __m128i cur[4];
        __m128i nul = zero;
        for (size_t k = 0; k < 4; ++k) {
            cur[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
            nul = _mm_or_si128(nul, _mm_cmpeq_epi8(cur[k], zero));
        }
        if (_mm_movemask_epi8(nul))
            break;
        for (size_t k = 0; k < 4; ++k) {
            const __m128i prev =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k - 1));
            const __m128i lf = _mm_cmpeq_epi8(cur[k], vlf);
            const __m128i cr = _mm_cmpeq_epi8(cur[k], vcr);
            const __m128i crlf = _mm_and_si128(lf, _mm_cmpeq_epi8(prev, vcr));
            // Each mask lane is 0 or -1: subtracting counts it, adding uncounts.
            acc = _mm_add_epi8(_mm_sub_epi8(_mm_sub_epi8(acc, lf), cr), crlf);
        }
        if (++inAcc == 31) { // byte lanes hold at most 255
            const __m128i sums = _mm_sad_epu8(acc, zero);
            ends += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
            acc = zero;
            inAcc = 0;
        }
    }
    const __m128i sums = _mm_sad_epu8(acc, zero);
    ends += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    return i;
#else
    (void)p;
    (void)n;
    (void)ends;
    return 0;
#endif
}

} // namespace vaultry
