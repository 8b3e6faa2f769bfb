// The block devices behind mounted file systems, as sysfs and udev describe them:
// shared by the drive list and the volume probe.
#pragma once
#include "core/scan/DriveList.h"
#include "core/scan/MountTable.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vaultry {

// What sysfs says about one block device.
struct BlockDevice {
    uint32_t major = 0;
    uint32_t minor = 0;
    std::string name;               // kernel name: "sdb1"
    std::string devName;            // node name under /dev, from uevent's DEVNAME
    std::filesystem::path sysPath;  // the device's folder in the sysfs tree
    std::filesystem::path diskPath; // the whole disk's folder (sysPath itself for a disk)
};

// True for the network, RAM and pseudo file systems that are never drives.
[[nodiscard]] bool isNotDriveType(std::string_view fsType);

// RAM disks (zram, ram0...), left out like tmpfs.
[[nodiscard]] bool isRamDisk(std::string_view name);

// The whole of a small file (sysfs, procfs); empty when it can't be read.
[[nodiscard]] std::string readSmallFile(const std::string& path);

// A sysfs attribute without its trailing newline and blanks.
[[nodiscard]] std::string readAttribute(const std::filesystem::path& path);

// Looks a device number up in sysfs (<sys>/dev/block/MAJ:MIN); nothing when sysfs
// does not know it.
[[nodiscard]] std::optional<BlockDevice> findBlockDevice(const std::string& sysRoot, uint32_t major,
                                                         uint32_t minor);

// The block device behind a mount: by its device number, else (btrfs subvolumes
// have anonymous ones) by its source "/dev/NAME". Nothing for a mount without a
// block device.
[[nodiscard]] std::optional<BlockDevice> deviceOfMount(const SystemPaths& paths,
                                                       const MountEntry& mount);

// The decoded name of the udev link in the folder (by-label, by-uuid) that points
// at the device; nothing when none does.
[[nodiscard]] std::optional<std::string> nameFromLinks(const std::string& folder,
                                                       const BlockDevice& dev);

// libblkid's value of the tag ("LABEL", "UUID") on the device node; empty when the
// node can't be opened, holds no medium or has no such value.
[[nodiscard]] std::string blkidValue(const SystemPaths& paths, const BlockDevice& dev,
                                     const char* tag);

// What libblkid reads of the file system stored in a file: a device node or an
// image file. Each value is empty when unknown.
struct FileSystemIdentity {
    std::string type; // "ntfs", "vfat", "exfat", "iso9660", ...
    std::string label;
    std::string uuid;
};

// The identity of the file system in the file at path, which must be a regular
// file or a block device (opened without waiting; anything else gives nothing).
[[nodiscard]] FileSystemIdentity probeFileSystem(const std::string& path);

// True for the mount types of FUSE: "fuse", "fuseblk" and "fuse.NAME".
[[nodiscard]] bool isFuseType(std::string_view fsType);

// The file system type of a mount with a block device behind it: the mount
// table's, except for "fuseblk", which says only that FUSE reads the device
// (ntfs-3g, exfat-fuse): then libblkid's TYPE of the device node, else udev's
// record of it, else "fuseblk".
[[nodiscard]] std::string fileSystemTypeOf(const SystemPaths& paths, const MountEntry& mount,
                                           const BlockDevice& dev);

// A FUSE mount that reads its file system from an image file or a device node
// without a device number of its own (fusefat, fuseiso, ntfs-3g on an image).
struct FuseImage {
    std::string source;          // the image's path, as the FUSE program opened it
    FileSystemIdentity identity; // its file system, as libblkid reads it
};

// The image files behind the FUSE mounts of one mount table, found once: the
// mount's source when it names an image file, else the file that the FUSE
// program serving the mount holds open (found through the processes' open
// files, as far as this user may see them) and that holds a file system
// libblkid knows. One object serves one listing; the processes are read on the
// first question only.
class FuseImages {
public:
    explicit FuseImages(const SystemPaths& paths) : m_paths(paths) {}
    // The image behind the mount; nothing for a mount that is not FUSE, has a
    // block device, or reads no image this user can find.
    [[nodiscard]] std::optional<FuseImage> imageOf(const MountEntry& mount);

private:
    void readProcesses();

    const SystemPaths& m_paths;
    bool m_read = false;
    // Per FUSE connection (the mount's device minor): the files its program holds
    // open, as paths through /proc that reach them and the paths they name.
    struct OpenFile {
        std::string reach;
        std::string name;
    };
    std::vector<std::pair<uint32_t, std::vector<OpenFile>>> m_connections;
};

} // namespace vaultry
