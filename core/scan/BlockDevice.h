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

} // namespace vaultry
