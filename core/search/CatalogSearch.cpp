#include "core/search/CatalogSearch.h"

#include "core/catalog/CatalogFormat.h"
#include "core/search/LineBlockReader.h"
#include "core/text/ByteScan.h"
#include "core/text/Utf8.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vaultry {

namespace {

using namespace detail;
using Needle = SearchNeedle;

// The bytes at the start of a text that tell which of two terms to scan for, in
// texts of at least kTermSampleFrom bytes.
constexpr size_t kTermSample = 4096;
constexpr size_t kTermSampleFrom = size_t(32) << 10;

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
            EveryLetterTerm scanFolded = makeLetterTerm(scanTerm);
            EveryLetterTerm checkFolded = makeLetterTerm(checkTerm);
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
    return scanBlock(text, onLine, poll);
}

template <typename Sink>
CatalogSearcher::BlockResult CatalogSearcher::scanBlock(std::string_view text, Sink& onLine,
                                                        const PollFn& poll) const {
    BlockResult result;
    if (m_matchesNothing)
        return result;
    if (m_everyLetter)
        return scanBlockEveryLetter(text, onLine, poll);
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
        const char* lineStart = lineStartBefore(lineFloor, hit.at);
        const char* lineEnd = lineEndFrom(hit.at + len, dataEnd);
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

template <typename Sink>
CatalogSearcher::BlockResult CatalogSearcher::scanBlockEveryLetter(std::string_view text,
                                                                   Sink& onLine,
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
        const char* lineStart = lineStartBefore(lineFloor, place.at);
        const char* lineEnd = lineEndFrom(place.at, dataEnd);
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

template <typename Sink>
CatalogSearcher::BlockResult
CatalogSearcher::scanRange(int fd, const std::string& path, uint64_t begin, uint64_t end,
                           std::vector<char>& buffer, Sink& onLine, const PollFn& poll) const {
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
        const auto found = [&](std::string_view line) {
            onLine(line, offset + uint64_t(line.data() - base));
        };
        result.found += scanBlock(block, found, poll).found;
    }
    result.endedAtNul = reader.endedAtNul();
    return result;
}

CatalogSearcher::BlockResult CatalogSearcher::searchRange(int fd, const std::string& path,
                                                          uint64_t begin, uint64_t end,
                                                          std::vector<char>& buffer,
                                                          const FoundFn& onLine,
                                                          const PollFn& poll) const {
    return scanRange(fd, path, begin, end, buffer, onLine, poll);
}

CatalogSearcher::BlockResult CatalogSearcher::searchRange(int fd, const std::string& path,
                                                          uint64_t begin, uint64_t end,
                                                          std::vector<char>& buffer,
                                                          FoundBatch& into,
                                                          const PollFn& poll) const {
    const auto add = [&into](std::string_view line, uint64_t offset) { into.add(line, offset); };
    return scanRange(fd, path, begin, end, buffer, add, poll);
}

int64_t CatalogSearcher::searchFile(const std::string& path, const FoundFn& onLine,
                                    const PollFn& poll) const {
    const FileHandle fd = openCatalogFile(path);
    poll();
    std::vector<char> buffer;
    return searchRange(fd.get(), path, 0, LineBlockReader::kToTheEnd, buffer, onLine, poll).found;
}

} // namespace vaultry
