/*
 * Finds where a term may occur in a text with every letter's case ignored, stopping at few places
 * and leaving the costly folding to the lines around them. makeLetterTerm folds the term once, and
 * makeLetterScan derives from it what to stop at: ASCII occurrences, the first two bytes of
 * letters outside ASCII, or any high byte. findPlace walks the text with that, in wide blocks
 * first and byte by byte at the end, and returns the first such place or NUL. Where the place is
 * no match by itself, the line goes through foldLine, whose kind and folded text letterTermIn
 * needs to decide.
 */
#include "core/search/EveryLetterScan.h"

#include "core/text/Ascii.h"
#include "core/text/ByteScan.h"
#include "core/text/CaseFold.h"
#include "core/text/Utf8.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace vaultry::detail {

namespace {

// The code points of a valid UTF-8 text, in order.
std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> points;
    for (size_t at = 0; at < text.size();) {
        // Raised to at least 1 so that the loop moves on even if no sequence length is found at
        // this byte.
        const size_t len = std::max<size_t>(1, utf8SequenceLength(text, at));
        points.push_back(decodeUtf8(text, at, len));
        at += len;
    }
    return points;
}

using BytePairs = std::set<std::pair<unsigned char, unsigned char>>;

// Adds the first two bytes of every case variant of c outside ASCII.
void addVariantPairs(char32_t c, BytePairs& pairs) {
    for (const char32_t v : caseVariants(c)) {
        if (v < 0x80)
            continue;
        // A code point from 0x80 up takes at least two bytes in UTF-8, so bytes[1] exists. Longer
        // sequences are cut to two bytes, so different letters can share a pair: a pair marks a
        // line to look at, never a match.
        std::string bytes;
        appendUtf8(bytes, v);
        pairs.emplace(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]));
    }
}

// What lies at q, one of the places the block masks point at (or any byte, for
// the tail): a NUL, an occurrence of the ASCII needle, or a byte pair.
[[nodiscard]] inline Place::Kind placeAt(const EveryLetterScan& scan, const SearchNeedle& needle,
                                         const char* q, const char* dataEnd) {
    const auto b = static_cast<unsigned char>(*q);
    if (b == 0)
        return Place::Nul;
    if (b >= 0x80) {
        if (scan.anyHigh)
            return Place::Look;
        // The second byte may lie at or past the caller's limit, but must lie before the end of
        // the text.
        if (q + 1 < dataEnd) {
            const auto b1 = static_cast<unsigned char>(q[1]);
            for (int i = 0; i < scan.pairs; ++i)
                if (b == scan.pairFirst[i] && (b1 | scan.pairCase[i]) == scan.pairSecond[i])
                    return Place::Look;
        }
        return Place::None;
    }
    // The length is compared first, so that equalsFolded stays within the text when q is near its
    // end.
    if (scan.ascii && size_t(dataEnd - q) >= needle.folded.size() &&
        equalsFolded(q, needle, 0, needle.folded.size()))
        return scan.asciiHitsMatch ? Place::Match : Place::Look;
    return Place::None;
}

#ifdef VAULTRY_AVX2
// The block loop of findPlace with 32-byte blocks (see findNextAvx2).
__attribute__((target("avx2"))) Place findPlaceAvx2(const EveryLetterScan& scan,
                                                    const SearchNeedle& needle, const char*& p,
                                                    const char* limit, const char* dataEnd) {
    const size_t lastOffset = needle.folded.empty() ? 0 : needle.folded.size() - 1;
    // Each block is loaded at p, at p + lastOffset and at p + 1, so the farthest load starts reach
    // bytes after p. The minimum of 1 covers the pair's second byte when the needle is empty or
    // one byte long.
    const size_t reach = std::max<size_t>(1, lastOffset);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i first = _mm256_set1_epi8(char(needle.first));
    const __m256i firstCase = _mm256_set1_epi8(char(needle.firstCase));
    const __m256i last = _mm256_set1_epi8(char(needle.last));
    const __m256i lastCase = _mm256_set1_epi8(char(needle.lastCase));
    __m256i pairFirst[EveryLetterScan::kMaxPairs];
    __m256i pairSecond[EveryLetterScan::kMaxPairs];
    __m256i pairCase[EveryLetterScan::kMaxPairs];
    for (int i = 0; i < scan.pairs; ++i) {
        pairFirst[i] = _mm256_set1_epi8(char(scan.pairFirst[i]));
        pairSecond[i] = _mm256_set1_epi8(char(scan.pairSecond[i]));
        pairCase[i] = _mm256_set1_epi8(char(scan.pairCase[i]));
    }
    // Places are reported only below limit, while the loads may run past it up to dataEnd. An
    // occurrence that starts before limit and ends after it is therefore still found.
    while (limit - p >= 32 && size_t(dataEnd - p) >= reach + 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        __m256i places = _mm256_cmpeq_epi8(a, zero);
        if (scan.ascii) {
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + lastOffset));
            places = _mm256_or_si256(
                places, _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, firstCase), first),
                                         _mm256_cmpeq_epi8(_mm256_or_si256(b, lastCase), last)));
        }
        if (scan.anyHigh) {
            // Bytes from 0x80 up are negative as signed values, so this one comparison marks them
            // all.
            places = _mm256_or_si256(places, _mm256_cmpgt_epi8(zero, a));
        } else if (scan.pairs > 0) {
            const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
            for (int i = 0; i < scan.pairs; ++i)
                places = _mm256_or_si256(
                    places, _mm256_and_si256(
                                _mm256_cmpeq_epi8(a, pairFirst[i]),
                                _mm256_cmpeq_epi8(_mm256_or_si256(n, pairCase[i]), pairSecond[i])));
        }
        // The mask tells only that a needle's first and last bytes, a pair or a NUL fit; placeAt
        // checks the needle's bytes between. Bits are taken from the lowest up, so the earliest
        // place in the text wins and a NUL hides whatever follows it.
        unsigned mask = unsigned(_mm256_movemask_epi8(places));
        while (mask != 0) {
            const char* at = p + __builtin_ctz(mask);
            if (const Place::Kind kind = placeAt(scan, needle, at, dataEnd); kind != Place::None)
                return {kind, at};
            mask &= mask - 1;
        }
        // p is the caller's pointer: it ends at the first byte not yet examined, where the
        // narrower loops go on.
        p += 32;
    }
    return {};
}
#endif

} // namespace

EveryLetterTerm makeLetterTerm(std::string_view term) {
    EveryLetterTerm t;
    appendCaseFolded(term, t.folded);
    t.foldedIsAscii = isAsciiText(t.folded);
    // Without an ASCII folding foldedNeedle stays empty; makeLetterScan then leaves scan.ascii
    // unset and letterTermIn skips the needle.
    if (t.foldedIsAscii)
        t.foldedNeedle = makeNeedle(t.folded);
    // Made from the term as typed, for lines that are not valid UTF-8. CatalogSearcher also reads
    // an empty asciiNeedle as having no second term.
    t.asciiNeedle = makeNeedle(term);
    return t;
}

bool foldsAsAscii(std::string_view term) {
    if (!isAsciiText(term))
        return false;
    for (const char c : term) {
        // One variant outside ASCII is enough to refuse the term: "disk" is refused because U+017F
        // folds to s and the Kelvin sign U+212A folds to k, while "cat" passes.
        BytePairs pairs;
        addVariantPairs(char32_t(static_cast<unsigned char>(c)), pairs);
        if (!pairs.empty())
            return false;
    }
    return true;
}

EveryLetterScan makeLetterScan(const EveryLetterTerm& term, std::string_view raw) {
    EveryLetterScan scan;
    BytePairs pairs;
    if (term.foldedIsAscii) {
        // The letters outside ASCII that fold to one of the term's (the term's own
        // among them) show as their pairs; the rest as an ASCII occurrence.
        scan.ascii = true;
        // A term typed with the Kelvin sign folds to an ASCII k, yet in a line that is not valid
        // UTF-8 only the typed bytes count. An ASCII k is then just a reason to look at the line.
        scan.asciiHitsMatch = isAsciiText(raw);
        for (const char32_t c : codePoints(term.folded))
            addVariantPairs(c, pairs);
    } else {
        // One letter outside ASCII stands for the term: the one with the fewest
        // variants. Every one of them is outside ASCII, as ASCII folds to ASCII.
        bool first = true;
        for (const char32_t c : codePoints(term.folded)) {
            if (c < 0x80)
                continue;
            BytePairs some;
            addVariantPairs(c, some);
            // The flag lets the first letter replace the empty starting set, as no size is less
            // than 0.
            if (first || some.size() < pairs.size())
                pairs = std::move(some);
            first = false;
        }
    }
    // Two forms whose second bytes differ in bit 0x20 alone (most capitals and
    // small letters of a script) are one pair, compared as ASCII letters are.
    struct Pair {
        // caseBit is ORed into the text's byte before it is compared with second, so second must
        // have that bit set.
        unsigned char first, second, caseBit;
    };
    std::vector<Pair> joined;
    for (const auto& [b0, b1] : pairs) {
        // For é the set holds C3 A9 and C3 89, which differ in 0x20 alone. C3 89 is dropped and C3
        // A9 kept with caseBit 0x20, as 0x89 | 0x20 is 0xA9. A pair without such a partner keeps
        // caseBit 0 and is compared exactly.
        const bool hasOther = pairs.count({b0, static_cast<unsigned char>(b1 ^ 0x20)}) != 0;
        if (!hasOther)
            joined.push_back({b0, b1, 0});
        else if (b1 & 0x20)
            joined.push_back({b0, b1, 0x20});
    }
    if (joined.size() > size_t(EveryLetterScan::kMaxPairs)) {
        // The pair arrays hold no more than kMaxPairs, so every high byte becomes a place to look
        // at. That finds the same lines but folds more of them.
        scan.anyHigh = true;
        return scan;
    }
    for (const Pair& pair : joined) {
        scan.pairFirst[scan.pairs] = pair.first;
        scan.pairSecond[scan.pairs] = pair.second;
        scan.pairCase[scan.pairs] = pair.caseBit;
        ++scan.pairs;
    }
    return scan;
}

LineKind foldLine(std::string_view line, std::string& folded) {
    if (isAsciiText(line))
        return LineKind::Ascii;
    // folded is written only for valid UTF-8 and otherwise keeps the text of an earlier line, so
    // callers must go by the returned kind.
    if (!isUtf8(line))
        return LineKind::Other;
    folded.clear();
    appendCaseFolded(line, folded);
    return LineKind::Utf8;
}

bool letterTermIn(const EveryLetterTerm& term, std::string_view line, LineKind kind,
                  std::string_view folded) {
    const char* begin = line.data();
    const char* end = begin + line.size();
    switch (kind) {
    case LineKind::Ascii:
        // Folded alike by either rule: the ASCII scan, when the folded term can
        // be in ASCII at all.
        return term.foldedIsAscii && occursIn(term.foldedNeedle, begin, end, end);
    case LineKind::Utf8:
        // Both sides are already folded, so a plain byte comparison is enough. Folding can change
        // a letter's length, so an offset in folded is no offset in line.
        return memmem(folded.data(), folded.size(), term.folded.data(), term.folded.size()) !=
               nullptr;
    case LineKind::Other:
        break;
    }
    return occursIn(term.asciiNeedle, begin, end, end);
}

Place findPlace(const EveryLetterScan& scan, const SearchNeedle& needle, const char* from,
                const char* limit, const char* dataEnd) {
    const char* p = from;
#ifdef VAULTRY_AVX2
    if (detail::useAvx2) {
        // Moves p past the blocks it has examined, so nothing is scanned twice below.
        const Place place = findPlaceAvx2(scan, needle, p, limit, dataEnd);
        if (place.kind != Place::None)
            return place;
    }
#endif
#ifdef VAULTRY_SSE2
    {
        // The blocks of findNext, with the byte pairs (at p and p + 1) or the high
        // bytes joining the ASCII occurrences' ends and the NULs.
        const size_t lastOffset = needle.folded.empty() ? 0 : needle.folded.size() - 1;
        const size_t reach = std::max<size_t>(1, lastOffset);
        const __m128i zero = _mm_setzero_si128();
        const __m128i first = _mm_set1_epi8(char(needle.first));
        const __m128i firstCase = _mm_set1_epi8(char(needle.firstCase));
        const __m128i last = _mm_set1_epi8(char(needle.last));
        const __m128i lastCase = _mm_set1_epi8(char(needle.lastCase));
        __m128i pairFirst[EveryLetterScan::kMaxPairs];
        __m128i pairSecond[EveryLetterScan::kMaxPairs];
        __m128i pairCase[EveryLetterScan::kMaxPairs];
        for (int i = 0; i < scan.pairs; ++i) {
            pairFirst[i] = _mm_set1_epi8(char(scan.pairFirst[i]));
            pairSecond[i] = _mm_set1_epi8(char(scan.pairSecond[i]));
            pairCase[i] = _mm_set1_epi8(char(scan.pairCase[i]));
        }
        // With a needle of 5 bytes reach is 4, so a block needs 20 bytes of text after p; with one
        // of 1 byte it needs 17.
        while (limit - p >= 16 && size_t(dataEnd - p) >= reach + 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            __m128i places = _mm_cmpeq_epi8(a, zero);
            if (scan.ascii) {
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + lastOffset));
                places = _mm_or_si128(
                    places, _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstCase), first),
                                          _mm_cmpeq_epi8(_mm_or_si128(b, lastCase), last)));
            }
            if (scan.anyHigh) {
                places = _mm_or_si128(places, _mm_cmplt_epi8(a, zero));
            } else if (scan.pairs > 0) {
                const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
                for (int i = 0; i < scan.pairs; ++i)
                    places = _mm_or_si128(
                        places,
                        _mm_and_si128(_mm_cmpeq_epi8(a, pairFirst[i]),
                                      _mm_cmpeq_epi8(_mm_or_si128(n, pairCase[i]), pairSecond[i])));
            }
            unsigned mask = unsigned(_mm_movemask_epi8(places));
            while (mask != 0) {
                const char* at = p + __builtin_ctz(mask);
                if (const Place::Kind kind = placeAt(scan, needle, at, dataEnd);
                    kind != Place::None)
                    return {kind, at};
                mask &= mask - 1;
            }
            p += 16;
        }
    }
#endif
    // Takes what the blocks left, near limit or the end of the text, or the whole range without
    // SIMD. placeAt does its own bounds checks here.
    for (; p < limit; ++p) {
        if (const Place::Kind kind = placeAt(scan, needle, p, dataEnd); kind != Place::None)
            return {kind, p};
    }
    return {};
}

} // namespace vaultry::detail
