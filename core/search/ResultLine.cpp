#include "core/search/ResultLine.h"

namespace vaultry {

void appendResultLine(std::string& out, std::string_view catalogName, std::string_view line) {
    out.append(catalogName);
    out.append(": ", 2);
    // Catalog lines hold TABs only as their indentation, so after the leading run
    // the rest is usually copied in one piece.
    size_t i = line.find_first_not_of('\t');
    while (i != std::string_view::npos && i < line.size()) {
        const size_t tab = line.find('\t', i);
        const size_t stop = tab == std::string_view::npos ? line.size() : tab;
        out.append(line.data() + i, stop - i);
        i = tab == std::string_view::npos ? tab : line.find_first_not_of('\t', tab);
    }
}

bool splitResultLine(std::string_view line, ResultLineParts& parts) {
    const size_t at = line.find(": ");
    if (at == std::string_view::npos)
        return false;
    parts.catalog = line.substr(0, at);
    parts.text = line.substr(at + 2, kResultTextLimit);
    return true;
}

} // namespace vaultry
