// The catalog search: finds the lines of a catalog file that hold one term, or two
// terms at once, with ASCII letters folded. The find panel and `vaultry-cli
// search` turn the lines found into result lines (ResultLine.h).
#pragma once

#include "core/catalog/HugeArray.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vaultry {

namespace detail {
// A folded search term and what the block scan needs of it.
struct SearchNeedle {
    std::string folded;
    unsigned char first = 0;     // folded first byte
    unsigned char last = 0;      // folded last byte
    unsigned char firstCase = 0; // 0x20 when the first byte is a letter, else 0
    unsigned char lastCase = 0;  // 0x20 when the last byte is a letter, else 0
};
} // namespace detail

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

    // Prepares a search for lines holding term1 and, when term2 is not empty, term2.
    explicit CatalogSearcher(std::string_view term1, std::string_view term2 = {});

    // True when no line can match (empty first term, or a term holding a line end).
    [[nodiscard]] bool matchesNothing() const { return m_matchesNothing; }

    // True when the single line (no line end in it) matches.
    [[nodiscard]] bool matchesLine(std::string_view line) const;

    // Searches the whole text of a catalog file in one pass. The text is split by
    // the catalog line rules (CR LF, CR or LF end a line; the text ends at its first
    // NUL); each matching line goes to onLine once, in text order. poll is called
    // before the scan and after every kPollStep bytes. Returns the number of
    // matching lines. Allocates nothing per line.
    int64_t searchText(std::string_view text, const LineFn& onLine, const PollFn& poll) const;

    // Reads the catalog file at path whole into buffer (kept for reuse by the
    // caller, so a search over many catalogs does not allocate per file) and
    // searches it as searchText does. Throws VaultryError "Cannot open file %s"
    // when the file can't be read.
    int64_t searchFile(const std::string& path, HugeArray<char>& buffer, const LineFn& onLine,
                       const PollFn& poll) const;

private:
    detail::SearchNeedle m_scan;  // the term the text is scanned for
    detail::SearchNeedle m_check; // the other term, checked in each found line; may be empty
    bool m_matchesNothing = false;
};

} // namespace vaultry
