// What the system tells about the volumes a scan reads: the facts recorded beside
// a catalog, and which catalogs' volumes are mounted now.
//
// Everything comes from files an ordinary user may read: the mount table, udev's
// /dev/disk/by-uuid and by-label links, sysfs and statvfs; libblkid reads the
// device node only when udev has no link for it (and the node can be opened).
#pragma once
#include "core/catalog/VolumeFacts.h"
#include "core/scan/DriveList.h"

#include <string>
#include <vector>

namespace vaultry {

// One mounted file system with a block device behind it, or an image file that a
// FUSE program mounts.
struct MountedVolume {
    std::string mountPoint;
    std::string fsRoot; // the folder of the file system mounted there ("/" mostly)
    std::string fsType; // for FUSE, the type of the file system it reads ("ntfs")
    std::string device; // "/dev/sdb1"; the image's path for an image
    std::string uuid;   // empty when the file system has none
    std::string label;  // empty when it has none
};

// The mounted block-device file systems of the mount table, and the images FUSE
// programs mount, in its order.
[[nodiscard]] std::vector<MountedVolume> mountedVolumes(const SystemPaths& paths = {});

// The facts of the volume that holds the folder (its path made absolute and its
// links resolved): the mount that holds it, its UUID, label, type, device and
// model, capacity and free space, and root as the folder's path inside the file
// system. entries, scanned and note are left empty. For a FUSE mount the type,
// label and UUID are those of the file system FUSE reads, from its device or image
// (the image's path is the device). A folder on a file system
// without a block device (tmpfs, a network share) gets what is known: type,
// mount point, root and space.
[[nodiscard]] VolumeFacts probeVolume(const std::string& folder, const SystemPaths& paths = {});

// True when the volume of the facts is among the mounted ones: the same UUID, or,
// for facts without a UUID, a mounted volume without one of the same non-empty
// label and file system type.
[[nodiscard]] bool isMounted(const VolumeFacts& facts, const MountedVolume& volume);

// Where the folder the facts were scanned from is now: the first mounted volume
// that isMounted and whose fsRoot holds facts.root, joined with the rest of the
// root. Empty when the volume is not mounted (or the root lies in none of its
// mounts), and for a root that is not a folder inside the volume (isVolumeRoot).
[[nodiscard]] std::string folderNow(const VolumeFacts& facts,
                                    const std::vector<MountedVolume>& volumes);

} // namespace vaultry
