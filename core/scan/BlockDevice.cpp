// Block devices behind mounts, as sysfs and udev describe them.
#include "core/scan/BlockDevice.h"

#include "core/io/FileIo.h"

#include <blkid/blkid.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sstream>
#include <sys/ioctl.h>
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
    "mqueue", "hugetlbfs", "debugfs", "tracefs", "securityfs", "fusectl", "binfmt_misc",
    // the desktop's own FUSE file systems, which serve no disk
    "fuse.portal", "fuse.gvfsd-fuse", "fuse.gvfs-fuse-daemon", "fuse.lxcfs"};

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

namespace {

// libblkid's TYPE, LABEL and UUID of the file system in the open file.
FileSystemIdentity probeOpenFile(int fd) {
    FileSystemIdentity identity;
    blkid_probe probe = blkid_new_probe();
    if (!probe) {
        return identity;
    }
    if (blkid_probe_set_device(probe, fd, 0, 0) == 0 &&
        blkid_probe_enable_superblocks(probe, 1) == 0 &&
        blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL |
                                                     BLKID_SUBLKS_UUID) == 0 &&
        blkid_do_safeprobe(probe) == 0) {
        const auto value = [probe](const char* tag) {
            const char* text = nullptr;
            std::size_t size = 0;
            if (blkid_probe_lookup_value(probe, tag, &text, &size) != 0 || !text) {
                return std::string();
            }
            return std::string(text, ::strnlen(text, size));
        };
        identity.type = value("TYPE");
        identity.label = value("LABEL");
        identity.uuid = value("UUID");
    }
    blkid_free_probe(probe);
    return identity;
}

} // namespace

// libblkid's value of the tag ("LABEL", "UUID") of the device node. The node is opened
// non-blocking, and a drive that reports no medium (sysfs size 0) is not read at all, so a missing
// disc never holds the dialog up.
std::string blkidValue(const SystemPaths& paths, const BlockDevice& dev, const char* tag) {
    if (dev.devName.empty() ||
        (!dev.sysPath.empty() && readAttribute(dev.sysPath / "size") == "0")) {
        return {};
    }
    const std::string node = (fs::path(paths.devRoot) / dev.devName).string();
    const FileHandle fd(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isOpen()) {
        return {};
    }
    const FileSystemIdentity identity = probeOpenFile(fd.get());
    const std::string_view wanted = tag;
    return wanted == "LABEL" ? identity.label : wanted == "UUID" ? identity.uuid : identity.type;
}

FileSystemIdentity probeFileSystem(const std::string& path) {
    const FileHandle fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0) {
        return {};
    }
    if (S_ISBLK(st.st_mode)) {
        // A drive without a medium is not read.
        std::uint64_t size = 0;
        if (::ioctl(fd.get(), BLKGETSIZE64, &size) != 0 || size == 0) {
            return {};
        }
    } else if (!S_ISREG(st.st_mode)) {
        return {};
    }
    return probeOpenFile(fd.get());
}

bool isFuseType(std::string_view fsType) {
    return fsType == "fuse" || fsType == "fuseblk" || startsWith(fsType, "fuse.");
}

std::string fileSystemTypeOf(const SystemPaths& paths, const MountEntry& mount,
                             const BlockDevice& dev) {
    if (mount.fsType != "fuseblk") {
        return mount.fsType;
    }
    if (!dev.devName.empty() &&
        (dev.sysPath.empty() || readAttribute(dev.sysPath / "size") != "0")) {
        std::string type = probeFileSystem((fs::path(paths.devRoot) / dev.devName).string()).type;
        if (!type.empty()) {
            return type;
        }
    }
    // The device node is the administrator's to read; udev's record of it is
    // everyone's.
    std::istringstream record(readSmallFile(paths.udevData + "/b" + std::to_string(dev.major) +
                                            ":" + std::to_string(dev.minor)));
    for (std::string line; std::getline(record, line);) {
        if (startsWith(line, "E:ID_FS_TYPE=") && line.size() > 13) {
            return line.substr(13);
        }
    }
    return mount.fsType;
}

std::optional<FuseImage> FuseImages::imageOf(const MountEntry& mount) {
    if (!isFuseType(mount.fsType) || mount.fsType == "fuseblk" || mount.major != 0) {
        return std::nullopt;
    }
    // ntfs-3g names the image it reads as the mount's source.
    if (startsWith(mount.source, "/")) {
        FuseImage image{mount.source, probeFileSystem(mount.source)};
        if (!image.identity.type.empty()) {
            return image;
        }
    }
    readProcesses();
    for (const auto& [connection, files] : m_connections) {
        if (connection != mount.minor) {
            continue;
        }
        for (const OpenFile& file : files) {
            FuseImage image{file.name, probeFileSystem(file.reach)};
            if (!image.identity.type.empty()) {
                return image;
            }
        }
    }
    return std::nullopt;
}

// The FUSE programs among the processes: each holds /dev/fuse open, and the
// kernel's record of that open file names the connection it serves, whose number
// is the minor of the mount's device number.
void FuseImages::readProcesses() {
    if (m_read) {
        return;
    }
    m_read = true;
    std::error_code ec;
    for (fs::directory_iterator it(m_paths.procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string pid = it->path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::vector<uint32_t> connections;
        std::vector<OpenFile> files;
        std::error_code fdEc;
        const fs::path fdFolder = it->path() / "fd";
        for (fs::directory_iterator fd(fdFolder, fdEc), fdEnd; !fdEc && fd != fdEnd;
             fd.increment(fdEc)) {
            std::error_code linkEc;
            const std::string target = fs::read_symlink(fd->path(), linkEc).string();
            if (linkEc || !startsWith(target, "/")) {
                continue; // pipes, sockets, anonymous files
            }
            if (target == "/dev/fuse") {
                std::istringstream info(
                    readSmallFile((it->path() / "fdinfo" / fd->path().filename()).string()));
                for (std::string line; std::getline(info, line);) {
                    uint32_t connection = 0;
                    if (startsWith(line, "fuse_connection:") &&
                        std::sscanf(line.c_str() + 16, "%u", &connection) == 1) {
                        connections.push_back(connection);
                    }
                }
            } else if (!startsWith(target, "/dev/null") && !startsWith(target, "/proc/")) {
                files.push_back({fd->path().string(), target});
            }
        }
        for (const uint32_t connection : connections) {
            m_connections.emplace_back(connection, files);
        }
    }
}

} // namespace vaultry
