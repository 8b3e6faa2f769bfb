// The line counter, which counts line ends a block at a time, against the plain
// line splitter.
#include "FuzzSupport.h"

#include "core/catalog/CatalogFormat.h"

using namespace vaultry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz::layoutAcrossBlocks(data, size);
    const std::string path = fuzz::workFolder() + "count.txt";
    fuzz::writeFile(path, text);
    const int64_t lines = forEachCatalogLine(text, [](std::string_view) {});
    fuzz::check(countCatalogLines(path) == lines, "the count is the plain splitter's");
    return 0;
}
