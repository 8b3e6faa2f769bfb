// Sizes and times as vaultry-cli prints them: "13.7 MiB" and "2026-12-16 10:20:30"
// (UTC). The window shows both in the user's locale instead.
#pragma once

#include <cstdint>
#include <string>

namespace vaultry {

// Bytes in binary units with one decimal: "512 bytes", "1.0 KiB", "13.7 MiB".
[[nodiscard]] std::string readableSize(uint64_t bytes);

// Seconds since 1970 as "YYYY-MM-DD HH:MM:SS" in UTC; empty for kNoTime.
[[nodiscard]] std::string utcTimeText(int64_t seconds);

} // namespace vaultry
