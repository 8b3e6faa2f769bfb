// The Windows hidden and system attributes, on the file systems that tell them.
// A scan skips the entries that carry either, as it skips dot names.
//
// Which file systems tell them, and how:
// - NTFS through ntfs-3g, and the kernel's ntfs3: the extended attribute
//   "system.ntfs_attrib_be" (the 32 attribute bits, big-endian); ntfs3 also has
//   "system.dos_attrib" (the low 8 bits), taken where the first is missing;
// - FAT (vfat), and exFAT where the kernel's driver has it: the ioctl
//   FAT_IOCTL_GET_ATTRIBUTES on the open entry;
// - no other: FUSE's FAT and exFAT file systems (fusefat, exfat-fuse) and ISO
//   images (fuseiso) show no attributes, and Linux file systems have none.
//
// Whether a file system tells them is decided once per scan, by asking the
// scanned folder itself: a file system without them costs nothing more, one that
// has them one more system call per entry (three on FAT: open, ioctl, close).
#pragma once

#include <string>

namespace vaultry {

class WindowsAttributes {
public:
    // How the attributes are read; None where the file system has none.
    enum class Way { None, NtfsBigEndian, DosByte, FatIoctl };

    WindowsAttributes() = default;
    // For the file system the folder lies on: its type (statfs) and an answer of
    // the folder itself decide. None when the folder can't be opened.
    [[nodiscard]] static WindowsAttributes of(const std::string& folder);

    [[nodiscard]] Way way() const { return m_way; }
    [[nodiscard]] bool any() const { return m_way != Way::None; }

    // True when the entry name of the folder open as folderFd is marked hidden or
    // system. An entry whose attributes can't be read is not (it is recorded, as
    // on a file system without attributes). Safe to call from several threads.
    [[nodiscard]] bool hiddenOrSystem(int folderFd, const char* name) const;

private:
    explicit WindowsAttributes(Way way) : m_way(way) {}
    Way m_way = Way::None;
};

} // namespace vaultry
