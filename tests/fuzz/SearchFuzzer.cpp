// The catalog search against a plain reference: the lines of the plain line
// splitter that hold both terms as substrings with ASCII letters folded (or, with
// every letter's case ignored, folded by Unicode in the lines that are valid
// UTF-8), in text order; from the text and from the file alike.
#include "FuzzSupport.h"

#include "core/catalog/CatalogFormat.h"
#include "core/search/CatalogSearch.h"
#include "core/text/Ascii.h"
#include "core/text/CaseFold.h"
#include "core/text/Utf8.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

using namespace vaultry;

namespace {

bool holdsLineEnd(std::string_view term) {
    return term.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string unicodeFolded(std::string_view text) {
    std::string folded;
    appendCaseFolded(text, folded);
    return folded;
}

std::vector<std::string_view> plainSearch(std::string_view text, std::string_view term1,
                                          std::string_view term2, LetterCase letterCase) {
    std::vector<std::string_view> lines;
    if (term1.empty() || holdsLineEnd(term1) || holdsLineEnd(term2))
        return lines;
    const bool every = letterCase == LetterCase::EveryLetter && isUtf8(term1) && isUtf8(term2);
    forEachCatalogLine(text, [&](std::string_view line) {
        const bool unicode = every && isUtf8(line);
        const auto fold = [unicode](std::string_view t) {
            return unicode ? unicodeFolded(t) : foldAsciiText(t);
        };
        const std::string folded = fold(line);
        if (folded.find(fold(term1)) != std::string::npos &&
            folded.find(fold(term2)) != std::string::npos)
            lines.push_back(line);
    });
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // Short terms, mostly: they occur in the text often enough to match.
    const std::string term1 = input.ConsumeRandomLengthString(8);
    const std::string term2 = input.ConsumeBool() ? input.ConsumeRandomLengthString(8) : "";
    const LetterCase letterCase = input.ConsumeBool() ? LetterCase::EveryLetter : LetterCase::Ascii;
    const std::vector<uint8_t> rest = input.ConsumeRemainingBytes<uint8_t>();
    const std::string text = fuzz::layoutAcrossBlocks(rest.data(), rest.size());

    const std::vector<std::string_view> expected = plainSearch(text, term1, term2, letterCase);
    const CatalogSearcher searcher(term1, term2, letterCase);
    std::vector<std::string_view> found;
    int polls = 0;
    const int64_t count = searcher.searchText(
        text, [&](std::string_view line) { found.push_back(line); }, [&] { ++polls; });
    fuzz::check(found == expected, "the search finds the plain reference's lines");
    fuzz::check(count == int64_t(expected.size()), "the search's count");
    fuzz::check(polls >= 1, "the search polls");

    // The file search, which reads in chunks, finds the same lines at their offsets.
    const std::string path = fuzz::workFolder() + "search.txt";
    fuzz::writeFile(path, text);
    std::vector<std::string> fromFile;
    const int64_t fileCount = searcher.searchFile(
        path,
        [&](std::string_view line, uint64_t offset) {
            fuzz::check(offset <= text.size() && text.compare(offset, line.size(), line) == 0,
                        "a line found in the file lies at its offset");
            fromFile.emplace_back(line);
        },
        [] {});
    fuzz::check(fromFile == std::vector<std::string>(expected.begin(), expected.end()),
                "the file search finds the same lines");
    fuzz::check(fileCount == int64_t(expected.size()), "the file search's count");
    return 0;
}
