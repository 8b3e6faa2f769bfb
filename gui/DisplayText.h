// The one conversion of stored bytes (entry names, catalog names, messages) to the
// text shown on screen.
#pragma once

#include <QString>

#include <string_view>

namespace vaultry {

// The bytes decoded as UTF-8, each invalid sequence shown as U+FFFD. The stored
// bytes are never replaced by what this returns.
[[nodiscard]] QString displayText(std::string_view bytes);

} // namespace vaultry
