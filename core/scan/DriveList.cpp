// The drive list: mount table, sysfs classification, labels, and the entries the
// Add and Update dialogs show.
#include "core/scan/DriveList.h"

#include "core/io/FileIo.h"
#include "core/scan/MountTable.h"
#include "core/text/Ascii.h"
#include "core/text/Utf8.h"

#include <blkid/blkid.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace vaultry {

namespace fs = std::filesystem;

namespace {

// File systems that are never drives even when a block device seems to stand
// behind them. Most of them have no device at all (major 0) and would be left out
// anyway; naming them keeps the rule plain. squashfs is here because it is a
// read-only package image on a loop device (snaps, live-system bases), not a
// volume a user catalogs.
constexpr std::string_view kNotDrives[] = {
    // network
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "davfs", "fuse.davfs2", "9p",
    "ceph", "glusterfs", "fuse.glusterfs", "afs",
    // RAM
    "tmpfs", "ramfs",
    // pseudo
    "proc", "sysfs", "cgroup", "cgroup2", "devpts", "devtmpfs", "overlay", "squashfs", "autofs",
    "mqueue", "hugetlbfs", "debugfs", "tracefs", "securityfs", "fusectl", "binfmt_misc"};

[[nodiscard]] bool isNotDriveType(std::string_view fsType) {
    for (std::string_view t : kNotDrives) {
        if (t == fsType) {
            return true;
        }
    }
    return false;
}

[[nodiscard]] bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The whole of a small file (sysfs, procfs); empty when it can't be read.
[[nodiscard]] std::string readSmallFile(const std::string& path) {
    std::string text;
    return readWholeFile(path, text) == ReadResult::Ok ? text : std::string();
}

// A sysfs attribute without its trailing newline.
[[nodiscard]] std::string readAttribute(const fs::path& path) {
    std::string value = readSmallFile(path.string());
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) {
        value.pop_back();
    }
    return value;
}

// What sysfs says about one block device.
struct BlockDevice {
    uint32_t major = 0;
    uint32_t minor = 0;
    std::string name;    // kernel name: "sdb1"
    std::string devName; // node name under /dev, from uevent's DEVNAME
    fs::path sysPath;    // the device's folder in the sysfs tree
    fs::path diskPath;   // the whole disk's folder (sysPath itself for a disk)
};

// Looks a device number up in sysfs (<sys>/dev/block/MAJ:MIN, a link into the
// device tree); nothing when sysfs does not know it.
[[nodiscard]] std::optional<BlockDevice> findBlockDevice(const std::string& sysRoot, uint32_t major,
                                                         uint32_t minor) {
    std::error_code ec;
    const fs::path link =
        fs::path(sysRoot) / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
    fs::path real = fs::canonical(link, ec);
    if (ec) {
        return std::nullopt;
    }
    BlockDevice dev;
    dev.major = major;
    dev.minor = minor;
    dev.sysPath = real;
    dev.name = real.filename().string();
    // A partition's folder sits inside its disk's folder and holds a "partition" file.
    dev.diskPath = fs::exists(real / "partition", ec) ? real.parent_path() : real;
    dev.devName = dev.name;
    std::istringstream uevent(readSmallFile((real / "uevent").string()));
    for (std::string line; std::getline(uevent, line);) {
        if (startsWith(line, "DEVNAME=") && line.size() > 8) {
            dev.devName = line.substr(8);
        }
    }
    return dev;
}

// A real device number that sysfs does not show (sysfs not mounted, say): still a
// block device, named after the mount source, classed fixed.
[[nodiscard]] BlockDevice deviceWithoutSysfs(const MountEntry& m) {
    BlockDevice dev;
    dev.major = m.major;
    dev.minor = m.minor;
    dev.name = fs::path(m.source).filename().string();
    dev.devName = startsWith(m.source, "/dev/") ? m.source.substr(5) : dev.name;
    return dev;
}

// The block device behind a mount whose device number is anonymous (major 0), as
// btrfs gives every subvolume: found through the mount source "/dev/NAME" and
// <sys>/class/block/NAME/dev. Device-mapper names (/dev/mapper/x) are links to
// the dm-N node, followed below devRoot.
[[nodiscard]] std::optional<BlockDevice> findSourceDevice(const SystemPaths& paths,
                                                          const std::string& source) {
    if (!startsWith(source, "/dev/")) {
        return std::nullopt;
    }
    std::error_code ec;
    const fs::path node = fs::path(paths.devRoot) / source.substr(5);
    fs::path real = fs::canonical(node, ec);
    const std::string name = (ec ? node : real).filename().string();
    if (name.empty()) {
        return std::nullopt;
    }
    uint32_t major = 0;
    uint32_t minor = 0;
    if (!parseDeviceNumber(
            readAttribute(fs::path(paths.sysRoot) / "class" / "block" / name / "dev"), major,
            minor) ||
        major == 0) {
        return std::nullopt;
    }
    return findBlockDevice(paths.sysRoot, major, minor);
}

// The device folder path as seen inside sysfs ("/devices/pci0000:00/.../usb1/..."),
// so that the folder sysfs itself lives in can't fake a match.
[[nodiscard]] std::string pathInSysfs(const std::string& sysRoot, const fs::path& p) {
    std::error_code ec;
    const std::string root = fs::canonical(sysRoot, ec).string();
    const std::string full = p.string();
    if (!ec && startsWith(full, root)) {
        return full.substr(root.size());
    }
    return full;
}

// True for a disk a user plugs in: the sysfs "removable" flag is set, or the disk
// hangs on a USB or MMC bus. A mapped device (an opened encrypted stick, say) is
// removable when a device below it is.
[[nodiscard]] bool isRemovableDisk(const std::string& sysRoot, const fs::path& diskPath,
                                   int depth) {
    if (readAttribute(diskPath / "removable") == "1") {
        return true;
    }
    const std::string inSys = pathInSysfs(sysRoot, diskPath);
    if (inSys.find("/usb") != std::string::npos || inSys.find("/mmc") != std::string::npos) {
        return true;
    }
    if (depth >= 4) {
        return false;
    }
    std::error_code ec;
    for (fs::directory_iterator it(diskPath / "slaves", ec), end; !ec && it != end;
         it.increment(ec)) {
        fs::path slave = fs::canonical(it->path(), ec);
        if (ec) {
            break;
        }
        const fs::path slaveDisk =
            fs::exists(slave / "partition", ec) ? slave.parent_path() : slave;
        if (isRemovableDisk(sysRoot, slaveDisk, depth + 1)) {
            return true;
        }
    }
    return false;
}

// RAM disks (zram, the brd driver's ram0...) are left out like tmpfs.
[[nodiscard]] bool isRamDisk(std::string_view name) {
    return startsWith(name, "zram") ||
           (startsWith(name, "ram") && name.size() > 3 && name[3] >= '0' && name[3] <= '9');
}

[[nodiscard]] bool isOpticalName(std::string_view name) {
    return startsWith(name, "sr") && name.size() > 2 && name[2] >= '0' && name[2] <= '9';
}

// A listed volume with the device it was found on.
struct SystemVolume {
    Volume volume;
    BlockDevice device;
};

[[nodiscard]] std::vector<SystemVolume> listSystemVolumes(const SystemPaths& paths) {
    std::vector<SystemVolume> list;
    // Each mounted tree once: a device mounted again with the same root inside its
    // file system (a second mount, a bind mount of its top) is listed at its first
    // mount point, while other roots of one device (btrfs subvolumes, a bind mount
    // of a sub-folder) are trees of their own.
    std::set<std::pair<uint64_t, std::string>> seen;
    for (const MountEntry& m : parseMountInfo(readSmallFile(paths.mountInfo))) {
        if (isNotDriveType(m.fsType)) {
            continue;
        }
        std::pair<uint64_t, std::string> key{(uint64_t{m.major} << 32) | m.minor, m.root};
        if (seen.count(key) != 0) {
            continue;
        }
        std::optional<BlockDevice> dev;
        if (m.major != 0) {
            dev = findBlockDevice(paths.sysRoot, m.major, m.minor);
            if (!dev) {
                dev = deviceWithoutSysfs(m);
            }
        } else {
            dev = findSourceDevice(paths, m.source);
        }
        if (!dev || isRamDisk(dev->name)) {
            continue;
        }
        seen.insert(std::move(key));
        SystemVolume v;
        v.volume.root = m.mountPoint;
        v.volume.fsType = m.fsType;
        v.volume.device = dev->name;
        if (isOpticalName(dev->name) || m.fsType == "iso9660" || m.fsType == "udf") {
            v.volume.kind = DriveKind::CdRom;
        } else if (!dev->diskPath.empty() && isRemovableDisk(paths.sysRoot, dev->diskPath, 0)) {
            v.volume.kind = DriveKind::Removable;
        } else {
            v.volume.kind = DriveKind::Fixed;
        }
        v.device = std::move(*dev);
        list.push_back(std::move(v));
    }
    return list;
}

// The label udev published for the device: the by-label link that points at it.
// A link whose target is a live block node is matched by device number; any other
// (a fixture, a stale link) by the target's file name.
[[nodiscard]] std::optional<std::string> labelFromLinks(const std::string& byLabel,
                                                        const BlockDevice& dev) {
    std::error_code ec;
    for (fs::directory_iterator it(byLabel, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkEc;
        const fs::path target = fs::read_symlink(it->path(), linkEc);
        if (linkEc) {
            continue;
        }
        const fs::path full = target.is_absolute() ? target : fs::path(byLabel) / target;
        struct stat st {};
        const bool matches =
            (::stat(full.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
                ? (::major(st.st_rdev) == dev.major && ::minor(st.st_rdev) == dev.minor)
                : target.filename() == dev.name;
        if (matches) {
            return decodeUdevName(it->path().filename().string());
        }
    }
    return std::nullopt;
}

// libblkid's LABEL of the device node. The node is opened non-blocking, and a
// drive that reports no medium (sysfs size 0) is not read at all, so a missing
// disc never holds the dialog up.
[[nodiscard]] std::string labelFromBlkid(const SystemPaths& paths, const BlockDevice& dev) {
    if (dev.devName.empty() ||
        (!dev.sysPath.empty() && readAttribute(dev.sysPath / "size") == "0")) {
        return {};
    }
    const std::string node = (fs::path(paths.devRoot) / dev.devName).string();
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string label;
    if (blkid_probe probe = blkid_new_probe()) {
        if (blkid_probe_set_device(probe, fd, 0, 0) == 0 &&
            blkid_probe_enable_superblocks(probe, 1) == 0 &&
            blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL) == 0 &&
            blkid_do_safeprobe(probe) == 0) {
            const char* value = nullptr;
            std::size_t size = 0;
            if (blkid_probe_lookup_value(probe, "LABEL", &value, &size) == 0 && value) {
                label.assign(value, ::strnlen(value, size));
            }
        }
        blkid_free_probe(probe);
    }
    ::close(fd);
    return label;
}

} // namespace

std::string decodeUdevName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            hexDigitValue(name[i + 2]) >= 0 && hexDigitValue(name[i + 3]) >= 0) {
            out.push_back(
                static_cast<char>(hexDigitValue(name[i + 2]) * 16 + hexDigitValue(name[i + 3])));
            i += 3;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

FolderVolumeSource::FolderVolumeSource(std::vector<FolderVolume> folders)
    : m_folders(std::move(folders)) {}

std::vector<Volume> FolderVolumeSource::volumes() const {
    std::vector<Volume> list;
    list.reserve(m_folders.size());
    for (const FolderVolume& f : m_folders) {
        list.push_back(Volume{f.root, f.kind, {}, {}});
    }
    return list;
}

std::string FolderVolumeSource::label(const std::string& root) const {
    for (const FolderVolume& f : m_folders) {
        if (f.root == root) {
            return f.label;
        }
    }
    return {};
}

SystemVolumeSource::SystemVolumeSource(SystemPaths paths) : m_paths(std::move(paths)) {}

std::vector<Volume> SystemVolumeSource::volumes() const {
    std::vector<Volume> list;
    for (SystemVolume& v : listSystemVolumes(m_paths)) {
        list.push_back(std::move(v.volume));
    }
    return list;
}

std::string SystemVolumeSource::label(const std::string& root) const {
    for (const SystemVolume& v : listSystemVolumes(m_paths)) {
        if (v.volume.root == root) {
            if (std::optional<std::string> label = labelFromLinks(m_paths.byLabel, v.device)) {
                return *label;
            }
            return labelFromBlkid(m_paths, v.device);
        }
    }
    return {};
}

const VolumeSource& defaultVolumeSource() {
    static const SystemVolumeSource source;
    return source;
}

std::vector<DriveEntry> fillDriveList(const VolumeSource& source) {
    std::vector<DriveEntry> entries;
    for (const Volume& v : source.volumes()) {
        DriveEntry e{v.root, v.root};
        // The first entry stays the bare root path; its volume is not asked.
        if (!entries.empty()) {
            e.text += ' ';
            e.text += source.label(v.root);
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string nameOfDriveEntry(const DriveEntry& entry) {
    const std::string_view text = entry.text;
    if (text.size() <= entry.root.size() || !startsWith(text, entry.root) ||
        text[entry.root.size()] != ' ') {
        return {};
    }
    return firstCharacters(text.substr(entry.root.size() + 1), kMaxLabelNameLength);
}

} // namespace vaultry
