// The drive list: mount table, sysfs classification, labels, and the entries the
// Add and Update dialogs show.
#include "core/scan/DriveList.h"

#include "core/io/FileIo.h"
#include "core/scan/BlockDevice.h"
#include "core/scan/MountTable.h"
#include "core/text/Ascii.h"
#include "core/text/Utf8.h"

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

[[nodiscard]] bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The device folder path as seen inside sysfs ("/devices/pci0000:00/.../usb1/..."),
// so that the folder sysfs itself lives in can't fake a match.
[[nodiscard]] std::string pathInSysfs(const std::string& sysRoot, const fs::path& p) {
    std::error_code ec;
    const std::string root = fs::canonical(sysRoot, ec).string();
    std::string full = p.string();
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

[[nodiscard]] bool isOpticalName(std::string_view name) {
    return startsWith(name, "sr") && name.size() > 2 && name[2] >= '0' && name[2] <= '9';
}

// A listed volume with the device it was found on, or the image file a FUSE
// program reads it from.
struct SystemVolume {
    Volume volume;
    BlockDevice device;
    std::optional<FuseImage> image;
};

[[nodiscard]] bool isOpticalType(std::string_view fsType) {
    return fsType == "iso9660" || fsType == "udf";
}

[[nodiscard]] std::vector<SystemVolume> listSystemVolumes(const SystemPaths& paths) {
    std::vector<SystemVolume> list;
    // Each mounted tree once: a device mounted again with the same root inside its
    // file system (a second mount, a bind mount of its top) is listed at its first
    // mount point, while other roots of one device (btrfs subvolumes, a bind mount
    // of a sub-folder) are trees of their own.
    std::set<std::pair<uint64_t, std::string>> seen;
    FuseImages images(paths);
    for (const MountEntry& m : parseMountInfo(readSmallFile(paths.mountInfo))) {
        if (isNotDriveType(m.fsType)) {
            continue;
        }
        std::pair<uint64_t, std::string> key{(uint64_t{m.major} << 32) | m.minor, m.root};
        if (seen.count(key) != 0) {
            continue;
        }
        std::optional<BlockDevice> dev = deviceOfMount(paths, m);
        if (!dev) {
            // An image file that a FUSE program reads (fusefat, fuseiso, ntfs-3g)
            // is a volume too, whose type is the image's file system.
            std::optional<FuseImage> image = images.imageOf(m);
            if (!image || isNotDriveType(image->identity.type)) {
                continue;
            }
            seen.insert(std::move(key));
            SystemVolume v;
            v.volume.root = m.mountPoint;
            v.volume.fsType = image->identity.type;
            v.volume.kind = isOpticalType(v.volume.fsType) ? DriveKind::CdRom : DriveKind::Fixed;
            v.image = std::move(image);
            list.push_back(std::move(v));
            continue;
        }
        if (isRamDisk(dev->name)) {
            continue;
        }
        seen.insert(std::move(key));
        SystemVolume v;
        v.volume.root = m.mountPoint;
        v.volume.fsType = fileSystemTypeOf(paths, m, *dev);
        v.volume.device = dev->name;
        if (isOpticalName(dev->name) || isOpticalType(v.volume.fsType)) {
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
            if (v.image) {
                return v.image->identity.label;
            }
            if (std::optional<std::string> label = nameFromLinks(m_paths.byLabel, v.device)) {
                return *label;
            }
            return blkidValue(m_paths, v.device, "LABEL");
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
