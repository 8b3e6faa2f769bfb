// The catalog loader and saver: any file loads as the plain line rules read it
// (or fails with "Invalid level" exactly where they say), and what is loaded saves
// in the format's own form and loads back the same.
#include "FuzzSupport.h"

#include "core/Errors.h"
#include "core/catalog/CatalogFormat.h"

#include <vector>

using namespace vaultry;

namespace {

struct Entry {
    uint32_t level;
    std::string_view text;
};

// The nodes of the text by the plain line splitter: the indent (TABs and blanks)
// gives the level, the first line is a top-level node whatever its indent, and a
// line more than one level below the one before ends the read.
std::vector<Entry> plainReading(std::string_view text, bool& invalid) {
    std::vector<Entry> entries;
    invalid = false;
    size_t deepestAllowed = 0;
    forEachCatalogLine(text, [&](std::string_view line) {
        if (invalid)
            return;
        size_t indent = 0;
        while (indent < line.size() && (line[indent] == '\t' || line[indent] == ' '))
            ++indent;
        const bool first = entries.empty();
        if (!first && indent > deepestAllowed) {
            invalid = true;
            return;
        }
        const size_t level = first ? 0 : indent;
        entries.push_back({uint32_t(level), line.substr(indent)});
        deepestAllowed = level + 1;
    });
    return entries;
}

void checkTree(const CatalogTree& tree, const std::vector<Entry>& entries, const char* what) {
    fuzz::check(size_t(tree.count()) == entries.size(), what);
    size_t i = 0;
    for (NodeId n = tree.firstNode(); n != kNoNode; n = tree.next(n), ++i) {
        fuzz::check(tree.level(n) == entries[i].level, what);
        fuzz::check(tree.text(n) == entries[i].text, what);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz::layoutAcrossBlocks(data, size);
    const std::string input = fuzz::workFolder() + "input.txt";
    const std::string saved = fuzz::workFolder() + "saved.txt";
    fuzz::writeFile(input, text);

    bool invalid = false;
    const std::vector<Entry> entries = plainReading(text, invalid);
    CatalogTree tree;
    bool failed = false;
    try {
        loadFromFile(tree, input);
    } catch (const VaultryError& e) {
        failed = true;
        fuzz::check(std::string_view(e.what()).starts_with("Invalid level ("),
                    "the load's message");
    }
    fuzz::check(failed == invalid, "the load fails where the line rules say");
    checkTree(tree, entries, "the loaded tree is the plain reading");
    fuzz::check(countCatalogLines(input) == forEachCatalogLine(text, [](std::string_view) {}),
                "the line count");

    saveToFile(tree, saved);
    std::string form;
    for (const Entry& e : entries)
        form.append(e.level, '\t').append(e.text).append("\r\n");
    fuzz::check(fuzz::readFile(saved) == form, "the saved file is in the format's form");
    CatalogTree again;
    loadFromFile(again, saved);
    checkTree(again, entries, "the saved file loads back the same tree");
    return 0;
}
