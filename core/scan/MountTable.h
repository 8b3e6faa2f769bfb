// The mount table of /proc/self/mountinfo: which file system tree is mounted
// where. The drive list and the scan read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The mount table of this process, read once: /proc/self/mountinfo parsed; empty
// when it can't be read.
[[nodiscard]] std::vector<MountEntry> readMountTable();

// The mount points a scan of one folder meets, as the mount table lists them: a
// scan records a mount point as a folder without children, and enters every other
// folder whatever its device number (btrfs gives each subvolume a device number of
// its own without any mount).
//
// The mount points are kept as their paths below the scanned folder, one name at
// a time, and the scan follows them down by the names it descends by: no system
// call per folder, and a bind mount of a folder of the same file system (whose
// root has the very device and inode of the folder it shows) is told apart from
// that folder by where it lies.
class MountPoints {
public:
    // A place in the folder tree below the scanned folder that leads to a mount
    // point (or is one); kNowhere below every other folder.
    using Place = int32_t;
    static constexpr Place kNowhere = -1;

    // The mount points of the table that lie strictly inside root and are mounted
    // on the file system tree root belongs to (mounts inside those are never
    // reached). root is a path as the table writes paths: absolute, without links
    // (realpath's).
    [[nodiscard]] static MountPoints inside(const std::vector<MountEntry>& table,
                                            const std::string& root);

    // The scanned folder's place; kNowhere when no mount point lies inside it.
    [[nodiscard]] Place top() const { return m_nodes.size() > 1 ? 0 : kNowhere; }
    // The place of the entry of that name in the folder at parent; kNowhere when
    // no mount point lies at or below it (and for a parent of kNowhere).
    [[nodiscard]] Place child(Place parent, std::string_view name) const;
    // True when the place is a mount point.
    [[nodiscard]] bool isMountPoint(Place place) const {
        return place != kNowhere && m_nodes[size_t(place)].mountPoint;
    }
    [[nodiscard]] bool empty() const { return top() == kNowhere; }

private:
    struct Node {
        std::unordered_map<std::string, Place> children;
        bool mountPoint = false;
    };
    std::vector<Node> m_nodes{Node{}}; // the scanned folder first
};

} // namespace vaultry
