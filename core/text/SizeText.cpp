/*
 * Formats byte counts in the largest binary unit that suits them, and times as UTC text.
 */
#include "core/text/SizeText.h"

#include "core/catalog/EntryAttributes.h"

#include <cstdio>
#include <ctime>

namespace vaultry {

std::string readableSize(uint64_t bytes) {
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    // Starts in KiB: 1536 bytes give 1.5 and stay there, while 1048576 give 1024.0, which the loop
    // turns into 1.0 MiB.
    double value = double(bytes) / 1024.0;
    size_t unit = 0;
    // 1023.96 KiB would print as "1024.0 KiB": the next unit takes it.
    while (value >= 1023.95 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string utcTimeText(int64_t seconds) {
    if (seconds == kNoTime)
        return {};
    const auto time = std::time_t(seconds);
    std::tm utc{};
    // Fails when the year doesn't fit in tm; the result is then empty, as for kNoTime.
    if (gmtime_r(&time, &utc) == nullptr)
        return {};
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return std::string(text, n);
}

} // namespace vaultry
