// The mount table of /proc/self/mountinfo: which file system tree is mounted
// where. The drive list and the scan read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vaultry {

// One line of the mount table (/proc/self/mountinfo), escapes decoded.
struct MountEntry {
    int mountId = 0;
    int parentId = 0;
    uint32_t major = 0;
    uint32_t minor = 0;
    std::string root; // the folder of the file system that is mounted
    std::string mountPoint;
    std::string fsType;
    std::string source; // "/dev/sdb1", "server:/export", "tmpfs", ...
};

// Parses the text of a mountinfo file, one mount a line in the table's order. The
// optional fields up to the lone "-" are skipped; octal escapes (\040 blank, \011,
// \012, \134) are decoded in the paths, the type and the source. Malformed lines
// are left out.
[[nodiscard]] std::vector<MountEntry> parseMountInfo(std::string_view text);

// Parses a device number "MAJ:MIN" ("8:17" -> 8, 17). False for any other text.
[[nodiscard]] bool parseDeviceNumber(std::string_view text, uint32_t& major, uint32_t& minor);

} // namespace vaultry
