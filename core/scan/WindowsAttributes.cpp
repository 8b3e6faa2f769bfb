#include "core/scan/WindowsAttributes.h"

#include "core/io/FileIo.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vaultry {

namespace {

constexpr uint32_t kHidden = 0x2;
constexpr uint32_t kSystem = 0x4;
constexpr uint32_t kVolumeLabel = 0x8; // FAT's label entry, which the kernel never lists anyway

constexpr const char* kNtfsAttributes = "system.ntfs_attrib_be";
constexpr const char* kDosAttributes = "system.dos_attrib";

// Magic numbers statfs gives that linux/magic.h may lack.
constexpr unsigned long kFuseMagic = 0x65735546;  // every FUSE file system
constexpr unsigned long kNtfs3Magic = 0x7366746e; // the kernel's ntfs3
constexpr unsigned long kNtfsMagic = 0x5346544e;  // its older ntfs driver, now ntfs3 too
constexpr unsigned long kExfatMagic = 0x2011BAB0;

// The path of the entry name inside the folder open as folderFd, through the
// folder's descriptor: no path of the folder is needed, however long it is.
// False when it doesn't fit (a name is at most 255 bytes, so it always does).
bool entryPath(int folderFd, const char* name, char (&path)[320]) {
    const int n = std::snprintf(path, sizeof path, "/proc/self/fd/%d/%s", folderFd, name);
    return n > 0 && size_t(n) < sizeof path;
}

// The attribute bits of the value of an extended attribute: four bytes
// big-endian, or one byte.
uint32_t bitsOf(const unsigned char* value, ssize_t size) {
    if (size == 4)
        return uint32_t(value[0]) << 24 | uint32_t(value[1]) << 16 | uint32_t(value[2]) << 8 |
               uint32_t(value[3]);
    return size == 1 ? value[0] : 0;
}

// True when the folder (its own descriptor, path through it) answers the
// extended attribute with a value of that size.
bool answers(int folderFd, const char* attribute, ssize_t size) {
    char path[320];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", folderFd);
    unsigned char value[4];
    return ::getxattr(path, attribute, value, sizeof value) == size;
}

} // namespace

WindowsAttributes WindowsAttributes::of(const std::string& folder) {
    const FileHandle fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct statfs fs {};
    if (!fd.isOpen() || ::fstatfs(fd.get(), &fs) != 0)
        return {};
    const auto type = static_cast<unsigned long>(fs.f_type);
    if (type == MSDOS_SUPER_MAGIC || type == kExfatMagic) {
        uint32_t bits = 0;
        return WindowsAttributes(
            ::ioctl(fd.get(), FAT_IOCTL_GET_ATTRIBUTES, &bits) == 0 ? Way::FatIoctl : Way::None);
    }
    if (type == kFuseMagic || type == kNtfs3Magic || type == kNtfsMagic) {
        if (answers(fd.get(), kNtfsAttributes, 4))
            return WindowsAttributes(Way::NtfsBigEndian);
        if (answers(fd.get(), kDosAttributes, 1))
            return WindowsAttributes(Way::DosByte);
    }
    return {};
}

bool WindowsAttributes::hiddenOrSystem(int folderFd, const char* name) const {
    uint32_t bits = 0;
    switch (m_way) {
    case Way::None:
        return false;
    case Way::NtfsBigEndian:
    case Way::DosByte: {
        char path[320];
        if (!entryPath(folderFd, name, path))
            return false;
        unsigned char value[4];
        // The entry itself, not what a link leads to.
        const ssize_t size =
            ::lgetxattr(path, m_way == Way::NtfsBigEndian ? kNtfsAttributes : kDosAttributes, value,
                        sizeof value);
        bits = size > 0 ? bitsOf(value, size) : 0;
        break;
    }
    case Way::FatIoctl: {
        // Not blocking on whatever the name holds, and never a link's target.
        const FileHandle entry(
            ::openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        if (!entry.isOpen() || ::ioctl(entry.get(), FAT_IOCTL_GET_ATTRIBUTES, &bits) != 0)
            return false;
        break;
    }
    }
    return (bits & (kHidden | kSystem | kVolumeLabel)) != 0;
}

} // namespace vaultry
