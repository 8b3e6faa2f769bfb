#include "core/scan/VolumeProbe.h"

#include "core/scan/BlockDevice.h"
#include "core/scan/MountTable.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <sys/statvfs.h>

namespace vaultry {

namespace {

// When path lies at or below the folder prefix (both absolute, compared name by
// name), the rest of the path after it ("" or "/a/b"); nothing otherwise.
[[nodiscard]] bool pathWithin(const std::string& path, const std::string& prefix,
                              std::string& rest) {
    if (prefix == "/") {
        rest = path == "/" ? std::string() : path;
        return !path.empty() && path.front() == '/';
    }
    if (path.compare(0, prefix.size(), prefix) != 0)
        return false;
    if (path.size() == prefix.size()) {
        rest.clear();
        return true;
    }
    if (path[prefix.size()] != '/')
        return false;
    rest = path.substr(prefix.size());
    return true;
}

// A folder and a rest of a path below it: "/" + "/x" is "/x", "/m" + "" is "/m".
[[nodiscard]] std::string joinPath(const std::string& folder, const std::string& rest) {
    if (rest.empty())
        return folder;
    if (folder == "/")
        return rest;
    return folder + rest;
}

[[nodiscard]] std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
        text.pop_back();
    size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    return text.substr(start);
}

// Vendor and model of the whole disk, as its sysfs "device" folder has them.
[[nodiscard]] std::string modelOf(const BlockDevice& dev) {
    if (dev.diskPath.empty())
        return {};
    std::string vendor = trimmed(readAttribute(dev.diskPath / "device" / "vendor"));
    // Virtual and PCI disks give a bus number ("0x1af4") instead of a maker's name.
    if (vendor.rfind("0x", 0) == 0)
        vendor.clear();
    std::string model = trimmed(readAttribute(dev.diskPath / "device" / "model"));
    if (vendor.empty() || model.compare(0, vendor.size(), vendor) == 0)
        return model;
    return model.empty() ? vendor : vendor + ' ' + model;
}

// The UUID and label of a device: udev's links first, then the device node.
void readIdentity(const SystemPaths& paths, const BlockDevice& dev, std::string& uuid,
                  std::string& label) {
    if (std::optional<std::string> fromLink = nameFromLinks(paths.byUuid, dev))
        uuid = *fromLink;
    else
        uuid = blkidValue(paths, dev, "UUID");
    if (std::optional<std::string> fromLink = nameFromLinks(paths.byLabel, dev))
        label = *fromLink;
    else
        label = blkidValue(paths, dev, "LABEL");
}

} // namespace

std::vector<MountedVolume> mountedVolumes(const SystemPaths& paths) {
    std::vector<MountedVolume> list;
    // A device mounted at several places is looked up once.
    std::map<std::pair<uint32_t, uint32_t>, std::pair<std::string, std::string>> identities;
    FuseImages images(paths);
    for (const MountEntry& m : parseMountInfo(readSmallFile(paths.mountInfo))) {
        if (isNotDriveType(m.fsType))
            continue;
        const std::optional<BlockDevice> dev = deviceOfMount(paths, m);
        if (!dev) {
            // An image a FUSE program mounts: its file system names it.
            if (std::optional<FuseImage> image = images.imageOf(m);
                image && !isNotDriveType(image->identity.type)) {
                list.push_back(MountedVolume{m.mountPoint, m.root, image->identity.type,
                                             image->source, image->identity.uuid,
                                             image->identity.label});
            }
            continue;
        }
        if (isRamDisk(dev->name))
            continue;
        MountedVolume v;
        v.mountPoint = m.mountPoint;
        v.fsRoot = m.root;
        v.fsType = fileSystemTypeOf(paths, m, *dev);
        v.device = "/dev/" + dev->devName;
        const auto key = std::make_pair(dev->major, dev->minor);
        auto it = identities.find(key);
        if (it == identities.end()) {
            std::pair<std::string, std::string> identity;
            readIdentity(paths, *dev, identity.first, identity.second);
            it = identities.emplace(key, std::move(identity)).first;
        }
        v.uuid = it->second.first;
        v.label = it->second.second;
        list.push_back(std::move(v));
    }
    return list;
}

VolumeFacts probeVolume(const std::string& folder, const SystemPaths& paths) {
    VolumeFacts facts;
    char resolved[PATH_MAX];
    if (!realpath(folder.c_str(), resolved))
        return facts;
    const std::string real = resolved;

    // The mount that holds the folder: the deepest mount point above it, and of
    // several at that point the last one mounted (it hides the others).
    const std::vector<MountEntry> table = parseMountInfo(readSmallFile(paths.mountInfo));
    const MountEntry* holder = nullptr;
    std::string rest;
    for (const MountEntry& m : table) {
        std::string below;
        if (!pathWithin(real, m.mountPoint, below))
            continue;
        if (!holder || m.mountPoint.size() >= holder->mountPoint.size()) {
            holder = &m;
            rest = below;
        }
    }
    if (holder) {
        facts.mountPoint = holder->mountPoint;
        facts.root = joinPath(holder->root, rest);
        facts.fileSystem = holder->fsType;
        if (!isNotDriveType(holder->fsType)) {
            if (const std::optional<BlockDevice> dev = deviceOfMount(paths, *holder)) {
                facts.fileSystem = fileSystemTypeOf(paths, *holder, *dev);
                facts.device = "/dev/" + dev->devName;
                facts.model = modelOf(*dev);
                readIdentity(paths, *dev, facts.uuid, facts.label);
            } else if (const std::optional<FuseImage> image = FuseImages(paths).imageOf(*holder)) {
                // An image a FUSE program mounts: what the image itself holds.
                facts.fileSystem = image->identity.type;
                facts.device = image->source;
                facts.uuid = image->identity.uuid;
                facts.label = image->identity.label;
            }
        }
    } else {
        facts.root = real;
    }

    struct statvfs space {};
    if (statvfs(real.c_str(), &space) == 0) {
        facts.capacity = uint64_t(space.f_blocks) * space.f_frsize;
        facts.freeSpace = uint64_t(space.f_bavail) * space.f_frsize;
    }
    return facts;
}

bool isMounted(const VolumeFacts& facts, const MountedVolume& volume) {
    if (!facts.uuid.empty())
        return volume.uuid == facts.uuid;
    return !facts.label.empty() && volume.uuid.empty() && volume.label == facts.label &&
           volume.fsType == facts.fileSystem;
}

std::string folderNow(const VolumeFacts& facts, const std::vector<MountedVolume>& volumes) {
    // Only a folder inside the volume: "/../etc" joined to a mount point leaves it.
    if (facts.root.empty() || !isVolumeRoot(facts.root))
        return {};
    for (const MountedVolume& v : volumes) {
        std::string rest;
        if (isMounted(facts, v) && pathWithin(facts.root, v.fsRoot, rest))
            return joinPath(v.mountPoint, rest);
    }
    return {};
}

} // namespace vaultry
