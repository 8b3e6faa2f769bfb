// How the window shows an entry's size and modification time, in the user's
// locale: "13.7 MiB" with the exact bytes in a tooltip, dates as the locale
// writes them.
#pragma once

#include <QString>

#include <cstdint>

namespace vaultry {

// Bytes in binary units with one decimal, as the locale writes numbers
// ("13.7 MiB", "512 bytes").
[[nodiscard]] QString readableSize(uint64_t bytes);
// The exact number of bytes with the locale's digit grouping: "16,008,609,792 bytes".
[[nodiscard]] QString exactSize(uint64_t bytes);
// A modification time (seconds since 1970, UTC) in local time: the locale's short
// form, or its long form (with seconds and the time zone) when detailed.
[[nodiscard]] QString modifiedText(int64_t seconds, bool detailed = false);

} // namespace vaultry
