// The catalog search: finds the lines of a catalog file that hold one term, or two
// terms at once, with ASCII letters folded, or, when the user asks for it, every
// letter. The find panel and `vaultry-cli search` turn the lines found into result
// lines (ResultLine.h).
#pragma once

#include "core/search/EveryLetterScan.h"
#include "core/search/FoundBatch.h"
#include "core/search/NeedleScan.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vaultry {

// Which letters the search finds in either case.
enum class LetterCase {
    // ASCII letters A to Z only; every other byte must be the same (the default).
    Ascii,
    // Every letter, by Unicode simple case folding (the same for every locale),
    // where a line is valid UTF-8; ASCII letters only in a line that is not. A
    // term that is not valid UTF-8 makes the whole search fold ASCII letters only.
    EveryLetter,
};

// Finds the lines holding a term, or two terms at once. Terms and lines are
// compared with ASCII letters folded; no character has a special meaning. The two
// terms may occur in any order and may overlap. A line is taken as stored, with its
// leading TABs. An empty first term matches nothing, and so does a term holding a
// CR, LF or NUL byte, as no catalog line can hold one.
class CatalogSearcher {
public:
    // Called with each matching line, its bytes as stored (no line end).
    using LineFn = std::function<void(std::string_view line)>;
    // Called regularly during a search, at least once per text; it may throw (the
    // silent abort) to stop the search. The lines reported before stay reported.
    using PollFn = std::function<void()>;

    // Bytes of text scanned between two polls.
    static constexpr size_t kPollStep = size_t(64) << 10;

    // Prepares a search for lines holding term1 and, when term2 is not empty, term2,
    // with the letters of letterCase found in either case.
    explicit CatalogSearcher(std::string_view term1, std::string_view term2 = {},
                             LetterCase letterCase = LetterCase::Ascii);

    // True when no line can match (empty first term, or a term holding a line end).
    [[nodiscard]] bool matchesNothing() const { return m_matchesNothing; }

    // True when the single line (no line end in it) matches.
    [[nodiscard]] bool matchesLine(std::string_view line) const;

    // Called with each matching line, its bytes as stored (no line end), and the
    // file offset at which the line starts.
    using FoundFn = std::function<void(std::string_view line, uint64_t offset)>;

    // Searches the whole text of a catalog file in one pass. The text is split by
    // the catalog line rules (CR LF, CR or LF end a line; the text ends at its first
    // NUL); each matching line goes to onLine once, in text order. poll is called
    // before the scan and after every kPollStep bytes. Returns the number of
    // matching lines. Allocates nothing per line.
    int64_t searchText(std::string_view text, const LineFn& onLine, const PollFn& poll) const;

    // What searchBlock found: the matching lines, and whether a NUL ended the text.
    struct BlockResult {
        int64_t found = 0;
        bool endedAtNul = false;
    };
    // searchText without the poll before the scan: for the blocks of a file read in
    // chunks, polled between the chunks by the caller.
    BlockResult searchBlock(std::string_view text, const LineFn& onLine, const PollFn& poll) const;

    // Searches the lines of the catalog file open at fd that start at an offset in
    // [begin, end) (see LineBlockReader), reading the file in chunks into buffer
    // (the caller's, kept for the next range), so the memory a search takes does
    // not grow with the catalog. poll is called between the chunks and every
    // kPollStep bytes, not before the first chunk. path names the file in errors:
    // "Cannot read file ..." when a read fails. endedAtNul tells whether a NUL
    // byte ended the file's text in the range.
    BlockResult searchRange(int fd, const std::string& path, uint64_t begin, uint64_t end,
                            std::vector<char>& buffer, const FoundFn& onLine,
                            const PollFn& poll) const;
    // The same, adding each matching line to into (laid out as into was told),
    // with no call per line.
    BlockResult searchRange(int fd, const std::string& path, uint64_t begin, uint64_t end,
                            std::vector<char>& buffer, FoundBatch& into, const PollFn& poll) const;

    // Opens the catalog file at path (openCatalogFile: "Cannot open file %s" when
    // it is missing or not a regular file), polls once and searches it whole as
    // searchRange does. Returns the number of matching lines.
    int64_t searchFile(const std::string& path, const FoundFn& onLine, const PollFn& poll) const;

private:
    // searchBlock for any sink of lines (a callable taking the line's view), and
    // its loop with every letter's case ignored.
    template <typename Sink>
    BlockResult scanBlock(std::string_view text, Sink& onLine, const PollFn& poll) const;
    template <typename Sink>
    BlockResult scanBlockEveryLetter(std::string_view text, Sink& onLine, const PollFn& poll) const;
    template <typename Sink>
    BlockResult scanRange(int fd, const std::string& path, uint64_t begin, uint64_t end,
                          std::vector<char>& buffer, Sink& onLine, const PollFn& poll) const;
    [[nodiscard]] bool matchesEveryLetter(std::string_view line, std::string& scratch) const;

    detail::SearchNeedle m_scan;  // the term the text is scanned for
    detail::SearchNeedle m_check; // the other term, checked in each found line; may be empty
    bool m_matchesNothing = false;
    // Every letter's case ignored, and the terms make that differ from ASCII
    // folding (a term of ASCII letters that no other letter folds to finds the
    // same lines either way, and takes the ASCII scan).
    bool m_everyLetter = false;
    detail::EveryLetterTerm m_scanTerm;  // m_scan's term
    detail::EveryLetterTerm m_checkTerm; // m_check's term; folded empty when none
    detail::EveryLetterScan m_letterScan;
};

} // namespace vaultry
