// Result lines: "catalog: entry", the form in which the find panel and
// `vaultry-cli search` show a catalog line that matched, and the split of such a
// line's text back into a catalog part and an entry part. (The jump does not
// split: a result keeps its catalog and its line.)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vaultry {

// The jump compares no more than this many bytes of a result line's entry when
// it counts occurrences.
inline constexpr std::size_t kResultTextLimit = 1000;

// Appends the result line of a matching catalog line to out: the catalog's name,
// ": " and the line with every TAB removed. All other bytes are copied as they are,
// bytes that are not valid UTF-8 included. No line end is appended.
void appendResultLine(std::string& out, std::string_view catalogName, std::string_view line);

// A result line split into the catalog part and the text part, cut to
// kResultTextLimit bytes. The views point into the line.
struct ResultLineParts {
    std::string_view catalog;
    std::string_view text;
};

// Splits a result line at its first colon-and-blank. Returns false, and leaves
// parts alone, when the line holds no colon-and-blank. Right only for lines whose
// catalog name holds no colon-and-blank: a Linux file name may hold ": ".
[[nodiscard]] bool splitResultLine(std::string_view line, ResultLineParts& parts);

} // namespace vaultry
