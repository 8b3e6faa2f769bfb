// Small shared routines of the core.
#pragma once

#include <string_view>

namespace vaultry {

// True when the text may be used as a catalog name or as the catalog filter:
// it holds none of the nine characters \ / : * ? " < > |. An empty text, blanks,
// dots and names of any length pass.
[[nodiscard]] bool IsValidCatalogName(std::string_view text);

} // namespace vaultry
