// The drive list of the Add and Update dialogs: the machine's removable, fixed and
// optical volumes, each with its volume label.
//
// A drive is a mounted file system with a real block device behind it, or an image
// file that a FUSE program mounts (fusefat, fuseiso, ntfs-3g on an image). The system
// source reads the mount table (/proc/self/mountinfo) and classes each mount from
// sysfs: optical (sr* devices, iso9660 and udf), removable (sysfs "removable" flag,
// or a disk on USB or MMC), fixed (every other block device). Network, RAM and
// pseudo file systems, and read-only package images (squashfs), are not drives.
// Each mounted file system tree is listed once, in mount-table order: a device
// mounted at several places with the same root inside its file system at its first
// mount point, while mounts of different roots of one device (btrfs subvolumes
// such as /home beside /, a bind mount of a sub-folder) each get an entry, so
// every mounted tree can be reached.
//
// Labels come from udev's /dev/disk/by-label links, else from libblkid when the
// device node can be opened; reading a label never waits for a medium.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vaultry {

// The kind of a listed volume.
enum class DriveKind { Removable, Fixed, CdRom };

// One volume a source lists.
struct Volume {
    std::string root; // the folder a scan of the volume starts at (its mount point)
    DriveKind kind = DriveKind::Fixed;
    // The file system type as the mount table names it, or, for a FUSE mount, the
    // type of the file system FUSE reads (libblkid's); may be empty.
    std::string fsType;
    // Kernel name of the block device ("sdb1"); empty for folders and for images
    // mounted through FUSE.
    std::string device;
};

// Where the dialogs get their drives from. The system source lists the mounted
// volumes; tests and benchmarks list folders of their own.
class VolumeSource {
public:
    virtual ~VolumeSource() = default;
    // The volumes in the order the drive list shows them. An unreadable mount
    // table gives an empty list.
    [[nodiscard]] virtual std::vector<Volume> volumes() const = 0;
    // The volume label of the volume at the root path; empty when the volume has
    // none, the root is unknown or the label can't be read. Never blocks on a
    // missing medium.
    [[nodiscard]] virtual std::string label(const std::string& root) const = 0;
};

// A folder listed as a drive, with the label it reports.
struct FolderVolume {
    std::string root;
    std::string label;
    DriveKind kind = DriveKind::Fixed;
};

// A source that lists given folders as drives, in the given order.
class FolderVolumeSource : public VolumeSource {
public:
    explicit FolderVolumeSource(std::vector<FolderVolume> folders);
    [[nodiscard]] std::vector<Volume> volumes() const override;
    // The label given for the first folder with this root; empty for any other root.
    [[nodiscard]] std::string label(const std::string& root) const override;

private:
    std::vector<FolderVolume> m_folders;
};

// The files the system source reads. The defaults are the live system; tests point
// them at fixtures.
struct SystemPaths {
    std::string mountInfo = "/proc/self/mountinfo";
    std::string sysRoot = "/sys";               // sysfs: /sys/dev/block/MAJ:MIN, ...
    std::string devRoot = "/dev";               // device nodes, opened for libblkid
    std::string byLabel = "/dev/disk/by-label"; // udev's label links
    std::string byUuid = "/dev/disk/by-uuid";   // udev's UUID links
    std::string procRoot = "/proc";             // the processes, for a FUSE mount's source
    std::string udevData = "/run/udev/data";    // udev's records: a device's file system type
};

// The mounted volumes of this machine.
class SystemVolumeSource : public VolumeSource {
public:
    explicit SystemVolumeSource(SystemPaths paths = {});
    [[nodiscard]] std::vector<Volume> volumes() const override;
    // Reads the mount table again, finds the listed volume mounted at root and
    // reads its label: the by-label link pointing at its device, else libblkid's
    // LABEL of the device node, else empty.
    [[nodiscard]] std::string label(const std::string& root) const override;

private:
    SystemPaths m_paths;
};

// The source of the running program: a SystemVolumeSource over the live system.
[[nodiscard]] const VolumeSource& defaultVolumeSource();

// Decodes the \xHH escapes of a udev link name ("My\x20Stick" -> "My Stick").
// A backslash not followed by x and two hex digits stays as it is.
[[nodiscard]] std::string decodeUdevName(std::string_view name);

// A line of a dialog's drive list, with the root path it stands for. The text is
// for display only; the root is what a scan starts at.
struct DriveEntry {
    std::string text;
    std::string root;
};

// The drive list as both dialogs show it: one entry per volume of the source, in
// its order. The first entry is the bare root path and its label is never read;
// every other entry is the root path, one blank and its label (the entry ends in
// the blank when the label is empty). Empty when the source lists nothing.
[[nodiscard]] std::vector<DriveEntry> fillDriveList(const VolumeSource& source);

// Longest catalog name the Add dialog takes from a drive's label, in characters.
inline constexpr std::size_t kMaxLabelNameLength = 100;

// The name the Add dialog puts into its name field when the entry is chosen: the
// text after the root path and its blank, at most kMaxLabelNameLength characters.
// Empty for the first entry and for every entry whose label is empty.
[[nodiscard]] std::string nameOfDriveEntry(const DriveEntry& entry);

} // namespace vaultry
