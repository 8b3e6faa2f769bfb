// Block devices behind mounts, as sysfs and udev describe them.
#include "core/scan/BlockDevice.h"

#include "core/io/FileIo.h"

#include <blkid/blkid.h>

#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

} // namespace

bool isNotDriveType(std::string_view fsType) {
    for (std::string_view t : kNotDrives) {
        if (t == fsType) {
            return true;
        }
    }
    return false;
}

namespace {

[[nodiscard]] bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

} // namespace

// The whole of a small file (sysfs, procfs); empty when it can't be read.
std::string readSmallFile(const std::string& path) {
    std::string text;
    return readWholeFile(path, text) == ReadResult::Ok ? text : std::string();
}

// A sysfs attribute without its trailing newline.
std::string readAttribute(const fs::path& path) {
    std::string value = readSmallFile(path.string());
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) {
        value.pop_back();
    }
    return value;
}

// Looks a device number up in sysfs (<sys>/dev/block/MAJ:MIN, a link into the
// device tree); nothing when sysfs does not know it.
std::optional<BlockDevice> findBlockDevice(const std::string& sysRoot, uint32_t major,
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
BlockDevice deviceWithoutSysfs(const MountEntry& m) {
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
std::optional<BlockDevice> findSourceDevice(const SystemPaths& paths, const std::string& source) {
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

std::optional<BlockDevice> deviceOfMount(const SystemPaths& paths, const MountEntry& mount) {
    if (mount.major != 0) {
        if (std::optional<BlockDevice> dev =
                findBlockDevice(paths.sysRoot, mount.major, mount.minor)) {
            return dev;
        }
        return deviceWithoutSysfs(mount);
    }
    return findSourceDevice(paths, mount.source);
}

// RAM disks (zram, the brd driver's ram0...) are left out like tmpfs.
bool isRamDisk(std::string_view name) {
    return startsWith(name, "zram") ||
           (startsWith(name, "ram") && name.size() > 3 && name[3] >= '0' && name[3] <= '9');
}

// The name of the udev link in the folder (by-label, by-uuid) that points at the
// device, decoded.
// A link whose target is a live block node is matched by device number; any other
// (a fixture, a stale link) by the target's file name.
std::optional<std::string> nameFromLinks(const std::string& folder, const BlockDevice& dev) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkEc;
        const fs::path target = fs::read_symlink(it->path(), linkEc);
        if (linkEc) {
            continue;
        }
        const fs::path full = target.is_absolute() ? target : fs::path(folder) / target;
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

// libblkid's value of the tag ("LABEL", "UUID") of the device node. The node is opened
// non-blocking, and a drive that reports no medium (sysfs size 0) is not read at all, so a missing
// disc never holds the dialog up.
std::string blkidValue(const SystemPaths& paths, const BlockDevice& dev, const char* tag) {
    if (dev.devName.empty() ||
        (!dev.sysPath.empty() && readAttribute(dev.sysPath / "size") == "0")) {
        return {};
    }
    const std::string node = (fs::path(paths.devRoot) / dev.devName).string();
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string result;
    if (blkid_probe probe = blkid_new_probe()) {
        if (blkid_probe_set_device(probe, fd, 0, 0) == 0 &&
            blkid_probe_enable_superblocks(probe, 1) == 0 &&
            blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID) == 0 &&
            blkid_do_safeprobe(probe) == 0) {
            const char* value = nullptr;
            std::size_t size = 0;
            if (blkid_probe_lookup_value(probe, tag, &value, &size) == 0 && value) {
                result.assign(value, ::strnlen(value, size));
            }
        }
        blkid_free_probe(probe);
    }
    ::close(fd);
    return result;
}

} // namespace vaultry
