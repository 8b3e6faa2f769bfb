#include "core/search/CatalogSearch.h"

#include "core/catalog/CatalogFormat.h"
#include "core/search/LineBlockReader.h"
#include "core/text/Ascii.h"
#include "core/text/ByteScan.h"
#include "core/text/CaseFold.h"
#include "core/text/Utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <utility>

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

// ---------------------------------------------------------------------------
// Every letter's case ignored

using LetterTerm = detail::EveryLetterTerm;
using LetterScan = detail::EveryLetterScan;

LetterTerm makeLetterTerm(std::string_view term) {
    LetterTerm t;
    appendCaseFolded(term, t.folded);
    t.foldedIsAscii = isAsciiText(t.folded);
    if (t.foldedIsAscii)
        t.foldedNeedle = makeNeedle(t.folded);
    t.asciiNeedle = makeNeedle(term);
    return t;
}

// The code points of a valid UTF-8 text, in order.
std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> points;
    for (size_t at = 0; at < text.size();) {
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
        std::string bytes;
        appendUtf8(bytes, v);
        pairs.emplace(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]));
    }
}

// True when the term finds the same lines whichever letters are folded: it is
// ASCII, and no letter outside ASCII folds to one of its letters (as the Kelvin
// sign folds to k).
bool foldsAsAscii(std::string_view term) {
    if (!isAsciiText(term))
        return false;
    for (const char c : term) {
        BytePairs pairs;
        addVariantPairs(char32_t(static_cast<unsigned char>(c)), pairs);
        if (!pairs.empty())
            return false;
    }
    return true;
}

// The places the block scan stops at for a term (see EveryLetterScan). Every line
// that can hold the term has one: a valid line holds a case variant of each of
// the folded term's letters, a line that is not valid holds the term's own bytes.
LetterScan makeLetterScan(const LetterTerm& term, std::string_view raw) {
    LetterScan scan;
    BytePairs pairs;
    if (term.foldedIsAscii) {
        // The letters outside ASCII that fold to one of the term's (the term's own
        // among them) show as their pairs; the rest as an ASCII occurrence.
        scan.ascii = true;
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
            if (first || some.size() < pairs.size())
                pairs = std::move(some);
            first = false;
        }
    }
    // Two forms whose second bytes differ in bit 0x20 alone (most capitals and
    // small letters of a script) are one pair, compared as ASCII letters are.
    struct Pair {
        unsigned char first, second, caseBit;
    };
    std::vector<Pair> joined;
    for (const auto& [b0, b1] : pairs) {
        const bool hasOther = pairs.count({b0, static_cast<unsigned char>(b1 ^ 0x20)}) != 0;
        if (!hasOther)
            joined.push_back({b0, b1, 0});
        else if (b1 & 0x20)
            joined.push_back({b0, b1, 0x20});
    }
    if (joined.size() > size_t(LetterScan::kMaxPairs)) {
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

// How a line is compared under the rule of every letter.
enum class LineKind { Ascii, Utf8, Other };

// The kind of the line; for a valid line outside ASCII, folded holds it folded.
LineKind foldLine(std::string_view line, std::string& folded) {
    if (isAsciiText(line))
        return LineKind::Ascii;
    if (!isUtf8(line))
        return LineKind::Other;
    folded.clear();
    appendCaseFolded(line, folded);
    return LineKind::Utf8;
}

// True when the term occurs in the line of that kind (foldLine).
bool letterTermIn(const LetterTerm& term, std::string_view line, LineKind kind,
                  std::string_view folded) {
    const char* begin = line.data();
    const char* end = begin + line.size();
    switch (kind) {
    case LineKind::Ascii:
        // Folded alike by either rule: the ASCII scan, when the folded term can
        // be in ASCII at all.
        return term.foldedIsAscii && occursIn(term.foldedNeedle, begin, end, end);
    case LineKind::Utf8:
        return memmem(folded.data(), folded.size(), term.folded.data(), term.folded.size()) !=
               nullptr;
    case LineKind::Other:
        break;
    }
    return occursIn(term.asciiNeedle, begin, end, end);
}

// What the scan of every letter stops at.
struct Place {
    enum Kind {
        None,  // nothing before the limit
        Match, // an ASCII occurrence of the scan term that matches in any line
        Look,  // a place whose line must be looked at
        Nul    // a NUL byte: the text ends
    } kind = None;
    const char* at = nullptr;
};

// What lies at q, one of the places the block masks point at (or any byte, for
// the tail): a NUL, an occurrence of the ASCII needle, or a byte pair.
[[nodiscard]] inline Place::Kind placeAt(const LetterScan& scan, const Needle& needle,
                                         const char* q, const char* dataEnd) {
    const auto b = static_cast<unsigned char>(*q);
    if (b == 0)
        return Place::Nul;
    if (b >= 0x80) {
        if (scan.anyHigh)
            return Place::Look;
        if (q + 1 < dataEnd) {
            const auto b1 = static_cast<unsigned char>(q[1]);
            for (int i = 0; i < scan.pairs; ++i)
                if (b == scan.pairFirst[i] && (b1 | scan.pairCase[i]) == scan.pairSecond[i])
                    return Place::Look;
        }
        return Place::None;
    }
    if (scan.ascii && size_t(dataEnd - q) >= needle.folded.size() &&
        equalsFolded(q, needle, 0, needle.folded.size()))
        return scan.asciiHitsMatch ? Place::Match : Place::Look;
    return Place::None;
}

#ifdef VAULTRY_AVX2
// The block loop of findPlace with 32-byte blocks (see findNextAvx2).
__attribute__((target("avx2"))) Place findPlaceAvx2(const LetterScan& scan, const Needle& needle,
                                                    const char*& p, const char* limit,
                                                    const char* dataEnd) {
    const size_t lastOffset = needle.folded.empty() ? 0 : needle.folded.size() - 1;
    const size_t reach = std::max<size_t>(1, lastOffset);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i first = _mm256_set1_epi8(char(needle.first));
    const __m256i firstCase = _mm256_set1_epi8(char(needle.firstCase));
    const __m256i last = _mm256_set1_epi8(char(needle.last));
    const __m256i lastCase = _mm256_set1_epi8(char(needle.lastCase));
    __m256i pairFirst[LetterScan::kMaxPairs];
    __m256i pairSecond[LetterScan::kMaxPairs];
    __m256i pairCase[LetterScan::kMaxPairs];
    for (int i = 0; i < scan.pairs; ++i) {
        pairFirst[i] = _mm256_set1_epi8(char(scan.pairFirst[i]));
        pairSecond[i] = _mm256_set1_epi8(char(scan.pairSecond[i]));
        pairCase[i] = _mm256_set1_epi8(char(scan.pairCase[i]));
    }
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
            places = _mm256_or_si256(places, _mm256_cmpgt_epi8(zero, a));
        } else if (scan.pairs > 0) {
            const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
            for (int i = 0; i < scan.pairs; ++i)
                places = _mm256_or_si256(
                    places, _mm256_and_si256(
                                _mm256_cmpeq_epi8(a, pairFirst[i]),
                                _mm256_cmpeq_epi8(_mm256_or_si256(n, pairCase[i]), pairSecond[i])));
        }
        unsigned mask = unsigned(_mm256_movemask_epi8(places));
        while (mask != 0) {
            const char* at = p + __builtin_ctz(mask);
            if (const Place::Kind kind = placeAt(scan, needle, at, dataEnd); kind != Place::None)
                return {kind, at};
            mask &= mask - 1;
        }
        p += 32;
    }
    return {};
}
#endif

// The first place in [from, limit) where the scan of every letter stops, in text
// order; bytes up to dataEnd may be read.
Place findPlace(const LetterScan& scan, const Needle& needle, const char* from, const char* limit,
                const char* dataEnd) {
    const char* p = from;
#ifdef VAULTRY_AVX2
    if (detail::useAvx2) {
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
        __m128i pairFirst[LetterScan::kMaxPairs];
        __m128i pairSecond[LetterScan::kMaxPairs];
        __m128i pairCase[LetterScan::kMaxPairs];
        for (int i = 0; i < scan.pairs; ++i) {
            pairFirst[i] = _mm_set1_epi8(char(scan.pairFirst[i]));
            pairSecond[i] = _mm_set1_epi8(char(scan.pairSecond[i]));
            pairCase[i] = _mm_set1_epi8(char(scan.pairCase[i]));
        }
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
    for (; p < limit; ++p) {
        if (const Place::Kind kind = placeAt(scan, needle, p, dataEnd); kind != Place::None)
            return {kind, p};
    }
    return {};
}

} // namespace

CatalogSearcher::CatalogSearcher(std::string_view term1, std::string_view term2,
                                 LetterCase letterCase) {
    const auto holdsLineEnd = [](std::string_view term) {
        return term.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    };
    m_matchesNothing = term1.empty() || holdsLineEnd(term1) || holdsLineEnd(term2);
    // The text is scanned for the longer term, which has fewer candidate places,
    // unless the text shows the other to be rarer (searchBlock); the other term is
    // checked only in the lines the scan finds.
    std::string_view scanTerm = term1;
    std::string_view checkTerm = term2;
    if (term2.size() > term1.size())
        std::swap(scanTerm, checkTerm);
    m_everyLetter = letterCase == LetterCase::EveryLetter && !m_matchesNothing && isUtf8(term1) &&
                    isUtf8(term2) &&
                    !(foldsAsAscii(term1) && (term2.empty() || foldsAsAscii(term2)));
    if (m_everyLetter) {
        // A term whose folding holds a letter outside ASCII has the rarest places
        // to stop at; the scan takes it when the other term has none.
        if (!checkTerm.empty()) {
            LetterTerm scanFolded = makeLetterTerm(scanTerm);
            LetterTerm checkFolded = makeLetterTerm(checkTerm);
            if (scanFolded.foldedIsAscii && !checkFolded.foldedIsAscii) {
                std::swap(scanTerm, checkTerm);
                std::swap(scanFolded, checkFolded);
            }
            m_scanTerm = std::move(scanFolded);
            m_checkTerm = std::move(checkFolded);
        } else {
            m_scanTerm = makeLetterTerm(scanTerm);
        }
        m_letterScan = makeLetterScan(m_scanTerm, scanTerm);
    }
    m_scan = makeNeedle(scanTerm);
    m_check = makeNeedle(checkTerm);
}

bool CatalogSearcher::matchesLine(std::string_view line) const {
    if (m_matchesNothing)
        return false;
    if (m_everyLetter) {
        std::string scratch;
        return matchesEveryLetter(line, scratch);
    }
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
    if (m_everyLetter)
        return searchBlockEveryLetter(text, onLine, poll);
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

bool CatalogSearcher::matchesEveryLetter(std::string_view line, std::string& scratch) const {
    const LineKind kind = foldLine(line, scratch);
    return letterTermIn(m_scanTerm, line, kind, scratch) &&
           (m_checkTerm.asciiNeedle.folded.empty() ||
            letterTermIn(m_checkTerm, line, kind, scratch));
}

CatalogSearcher::BlockResult CatalogSearcher::searchBlockEveryLetter(std::string_view text,
                                                                     const LineFn& onLine,
                                                                     const PollFn& poll) const {
    // The loop of searchBlock, stopping at the places of m_letterScan: an ASCII
    // occurrence of a term of ASCII letters is a match as it stands; at any other
    // place the whole line is folded and compared. A line of ASCII only is folded
    // by neither rule differently, and is looked at only where the ASCII scan
    // stops.
    BlockResult result;
    const char* const dataEnd = text.data() + text.size();
    const Needle& needle = m_scanTerm.foldedNeedle;
    std::string folded; // the line looked at, folded; its memory serves every line
    const char* pos = text.data();
    const char* lineFloor = pos;
    const char* nextPoll = pos + std::min(kPollStep, text.size());
    while (pos < dataEnd) {
        if (pos >= nextPoll) {
            poll();
            nextPoll = pos + std::min(kPollStep, size_t(dataEnd - pos));
        }
        const Place place = findPlace(m_letterScan, needle, pos, nextPoll, dataEnd);
        if (place.kind == Place::None) {
            pos = nextPoll;
            continue;
        }
        if (place.kind == Place::Nul) {
            result.endedAtNul = true;
            break;
        }
        const char* lineStart = place.at;
        while (lineStart > lineFloor && !isLineEndByte(lineStart[-1]))
            --lineStart;
        const char* lineEnd = place.at;
        while (lineEnd < dataEnd && !isLineEndByte(*lineEnd) && *lineEnd != '\0')
            ++lineEnd;
        const std::string_view line(lineStart, size_t(lineEnd - lineStart));
        bool matches = false;
        if (place.kind != Place::Match) {
            matches = matchesEveryLetter(line, folded);
        } else if (m_checkTerm.asciiNeedle.folded.empty()) {
            matches = true;
        } else {
            const LineKind kind = foldLine(line, folded);
            matches = letterTermIn(m_checkTerm, line, kind, folded);
        }
        if (matches) {
            onLine(line);
            ++result.found;
        }
        // The whole line has been looked at: go on at its end.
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
