// The drive list of the Add and Update dialogs: the machine's removable, fixed and
// optical volumes, each with its volume label.
//
// A drive is a mounted file system with a real block device behind it. The system
// source reads the mount table (/proc/self/mountinfo) and classes each mount from
// sysfs: optical (sr* devices, iso9660 and udf), removable (sysfs "removable" flag,
// or a disk on USB or MMC), fixed (every other block device). Network, RAM and
// pseudo file systems, and read-only package images (squashfs), are not drives.
// Each device is listed once, at its first mount point, in mount-table order.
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
    std::string fsType; // file system type as the mount table names it; may be empty
    std::string device; // kernel name of the block device ("sdb1"); empty for folders
};

// Where the dialogs get their drives from. The system source lists the mounted
// volumes; tests and benchmarks list folders of their own.
class VolumeSource {
public:
    virtual ~VolumeSource() = default;
    // The volumes in the order the drive list shows them. An unreadable mount
    // table gives an empty list.
    [[nodiscard]] virtual std::vector<Volume> Volumes() const = 0;
    // The volume label of the volume at the root path; empty when the volume has
    // none, the root is unknown or the label can't be read. Never blocks on a
    // missing medium.
    [[nodiscard]] virtual std::string Label(const std::string& root) const = 0;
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
    [[nodiscard]] std::vector<Volume> Volumes() const override;
    // The label given for the first folder with this root; empty for any other root.
    [[nodiscard]] std::string Label(const std::string& root) const override;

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
};

// The mounted volumes of this machine.
class SystemVolumeSource : public VolumeSource {
public:
    explicit SystemVolumeSource(SystemPaths paths = {});
    [[nodiscard]] std::vector<Volume> Volumes() const override;
    // Reads the mount table again, finds the listed volume mounted at root and
    // reads its label: the by-label link pointing at its device, else libblkid's
    // LABEL of the device node, else empty.
    [[nodiscard]] std::string Label(const std::string& root) const override;

private:
    SystemPaths m_paths;
};

// The source of the running program: a SystemVolumeSource over the live system.
[[nodiscard]] const VolumeSource& DefaultVolumeSource();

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
[[nodiscard]] std::vector<MountEntry> ParseMountInfo(std::string_view text);

// Decodes the \xHH escapes of a udev link name ("My\x20Stick" -> "My Stick").
// A backslash not followed by x and two hex digits stays as it is.
[[nodiscard]] std::string DecodeUdevName(std::string_view name);

// The label of the volume at root from the source; empty when it can't be read.
[[nodiscard]] std::string GetVolumeLabel(const VolumeSource& source, const std::string& root);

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
[[nodiscard]] std::vector<DriveEntry> FillDriveList(const VolumeSource& source);

// Longest catalog name the Add dialog takes from a drive's label, in characters.
inline constexpr std::size_t kMaxLabelNameLength = 100;

// The first maxChars characters (UTF-8 code points) of the text, never cutting a
// character in two. A byte that does not start a valid UTF-8 sequence counts as one
// character.
[[nodiscard]] std::string FirstCharacters(std::string_view text, std::size_t maxChars);

// The name the Add dialog puts into its name field when the entry is chosen: the
// text after the root path and its blank, at most kMaxLabelNameLength characters.
// Empty for the first entry and for every entry whose label is empty.
[[nodiscard]] std::string NameOfDriveEntry(const DriveEntry& entry);

} // namespace vaultry
