// What a scan knows of an entry besides its name: its kind, its size and when it
// was last modified. Catalogs keep them beside the catalog file (CatalogAttributes.h),
// never in it.
#pragma once

#include <cstdint>
#include <limits>

namespace vaultry {

// The kinds of entry a scan tells apart. A symbolic link is recorded as a link,
// never followed; "other" is a device, a FIFO or a socket.
enum class EntryKind : uint8_t { File = 0, Folder = 1, Link = 2, Other = 3 };

// A modification time that was not read (the entry could not be looked at, or a
// mount point, which the scan never enters).
inline constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();

struct EntryAttributes {
    EntryKind kind = EntryKind::File;
    // Bytes: a file's length, a link's target length; for a folder the sum of the
    // sizes of everything below it.
    uint64_t size = 0;
    // Seconds since 1970-01-01 00:00 UTC (negative before), or kNoTime.
    int64_t modified = kNoTime;
    [[nodiscard]] bool operator==(const EntryAttributes&) const = default;
};

} // namespace vaultry
