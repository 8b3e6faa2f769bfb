// The facts file beside a catalog: any text parses without fault, and the facts it
// gives, written back, parse to the very same facts, one line per key whatever
// bytes the values hold.
#include "FuzzSupport.h"

#include "core/catalog/VolumeFacts.h"

#include <algorithm>

using namespace vaultry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const VolumeFacts facts = parseFacts(text);
    const std::string written = formatFacts(facts);
    fuzz::check(formatFacts(parseFacts(written)) == written, "written facts parse the same");
    const auto lines = std::count(written.begin(), written.end(), '\n');
    fuzz::check(lines >= 9 && lines <= 12, "one line per key");
    fuzz::check(unescapeFactValue(escapeFactValue(text)) == text, "escapes undo");
    return 0;
}
