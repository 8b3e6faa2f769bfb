// The drive list: mount-table parsing, which mounts are drives and of what kind,
// labels from udev links and libblkid, and the entry texts the dialogs show.
#include "core/scan/DriveList.h"
#include "core/scan/MountTable.h"
#include "core/scan/VolumeProbe.h"
#include "core/text/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <linux/magic.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace vaultry;

namespace {

const std::string kDataDir = std::string(VAULTRY_TEST_DATA) + "/drives";

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// An image holding an ISO 9660 primary volume descriptor with the given volume
// name, enough for libblkid to report it as LABEL.
void WriteIsoImage(const fs::path& path, const std::string& volumeName) {
    fs::create_directories(path.parent_path());
    std::string image(20 * 2048, '\0');
    char* pvd = image.data() + 16 * 2048;
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    std::memset(pvd + 8, ' ', 64);
    std::memcpy(pvd + 40, volumeName.data(), volumeName.size());
    char* end = image.data() + 17 * 2048;
    end[0] = static_cast<char>(255);
    std::memcpy(end + 1, "CD001", 5);
    end[6] = 1;
    WriteFile(path, image);
}

// A block device of the fake sysfs tree.
struct FakeDevice {
    const char* number;    // "8:17"
    const char* path;      // below <sys>/devices/
    bool partition;        // the device's folder sits in its disk's folder
    const char* removable; // the disk's "removable" flag
    const char* size;      // the device's size in sectors
};

// The machine the fixture mountinfo describes: a SATA disk, a USB stick whose
// disk reports removable 0 (only its bus says USB), a SATA disk flagged
// removable, an optical drive, an SD card, an NVMe disk behind btrfs, a zram disk,
// loop devices, and an encrypted volume opened from a USB disk.
const FakeDevice kDevices[] = {
    {"8:1", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda1", true, "0",
     "1048576"},
    {"8:2", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda2", true, "0",
     "500000000"},
    {"8:17", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1",
     true, "0", "60000000"},
    {"8:33", "pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sdc/sdc1", true, "1",
     "2000000"},
    {"8:49", "pci0000:00/0000:00:14.0/usb2/2-2/2-2:1.0/host7/target7:0:0/7:0:0:0/block/sdd/sdd1",
     true, "0", "9000000"},
    {"11:0", "pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block/sr0", false, "1",
     "8000000"},
    {"179:1", "platform/soc/fe340000.mmc/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0/mmcblk0p1", true,
     "0", "62000000"},
    {"259:2", "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1/nvme0n1p2", true, "0",
     "900000000"},
    {"253:0", "virtual/block/zram0", false, "0", "8000000"},
    {"254:0", "virtual/block/dm-0", false, "0", "8990000"},
    {"7:3", "virtual/block/loop3", false, "0", "150000"},
    {"7:4", "virtual/block/loop4", false, "0", "0"},
    {"7:5", "virtual/block/loop5", false, "0", "40000"},
};

// A temporary sysfs, /dev and by-label folder for one test, removed afterwards.
class FakeSystem {
public:
    FakeSystem() {
        std::string pattern = (fs::temp_directory_path() / "vaultry-drives-XXXXXX").string();
        m_root = ::mkdtemp(pattern.data());
        for (const FakeDevice& d : kDevices) {
            AddDevice(d);
        }
        // The encrypted volume dm-0 is opened from sdd1, a partition on a USB disk.
        fs::create_directories(Sys() / "devices/virtual/block/dm-0/slaves");
        fs::create_symlink(Sys() / "devices" / kDevices[4].path,
                           Sys() / "devices/virtual/block/dm-0/slaves/sdd1");
        fs::create_directories(Dev() / "mapper");
        fs::create_symlink("../dm-0", Dev() / "mapper/luks-5e1f");
    }
    ~FakeSystem() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    [[nodiscard]] fs::path Sys() const { return m_root / "sys"; }
    [[nodiscard]] fs::path Dev() const { return m_root / "dev"; }
    [[nodiscard]] fs::path ByLabel() const { return m_root / "dev/disk/by-label"; }
    [[nodiscard]] fs::path ByUuid() const { return m_root / "dev/disk/by-uuid"; }
    [[nodiscard]] fs::path Proc() const { return m_root / "proc"; }
    [[nodiscard]] fs::path Root() const { return m_root; }

    [[nodiscard]] SystemPaths Paths(const std::string& mountInfo = kDataDir + "/mountinfo") const {
        return SystemPaths{mountInfo,
                           Sys().string(),
                           Dev().string(),
                           ByLabel().string(),
                           ByUuid().string(),
                           (m_root / "proc").string(),
                           (m_root / "udev").string()};
    }

    // A udev UUID link, like AddLabelLink.
    void AddUuidLink(const std::string& uuid, const std::string& target) const {
        fs::create_directories(ByUuid());
        fs::create_symlink(target, ByUuid() / uuid);
    }

    // A udev label link: name as udev writes it, target relative like "../../sdb1".
    void AddLabelLink(const std::string& name, const std::string& target) const {
        fs::create_directories(ByLabel());
        fs::create_symlink(target, ByLabel() / name);
    }

private:
    void AddDevice(const FakeDevice& d) const {
        const fs::path dir = Sys() / "devices" / d.path;
        const std::string name = dir.filename().string();
        fs::create_directories(dir);
        WriteFile(dir / "dev", std::string(d.number) + "\n");
        WriteFile(dir / "size", std::string(d.size) + "\n");
        WriteFile(dir / "uevent",
                  "DEVNAME=" + name + "\nDEVTYPE=" + (d.partition ? "partition" : "disk") + "\n");
        if (d.partition) {
            WriteFile(dir / "partition", "1\n");
        }
        WriteFile((d.partition ? dir.parent_path() : dir) / "removable",
                  std::string(d.removable) + "\n");
        fs::create_directories(Sys() / "dev/block");
        fs::create_symlink(fs::path("../../devices") / d.path, Sys() / "dev/block" / d.number);
        fs::create_directories(Sys() / "class/block");
        fs::create_symlink(fs::path("../../devices") / d.path, Sys() / "class/block" / name);
    }

    fs::path m_root;
};

const char* KindName(DriveKind kind) {
    switch (kind) {
    case DriveKind::Removable:
        return "removable";
    case DriveKind::Fixed:
        return "fixed";
    case DriveKind::CdRom:
        return "cd-rom";
    }
    return "?";
}

} // namespace

TEST(DriveList, ReadsFieldsOptionalFieldsAndEscapes) {
    const std::string text =
        "36 35 98:0 /mnt1 /mnt/parent\\040dir rw,noatime master:1 shared:7 - ext3 /dev/root "
        "rw,errors=continue\n"
        "50 28 8:33 / /mnt/Tab\\011New\\012Back\\134slash rw - ext4 /dev/sdc1 rw\n"
        "51 28 0:44 / /mnt/x rw - fuse.my\\040fs some\\040source rw";
    const std::vector<MountEntry> entries = parseMountInfo(text);
    ASSERT_EQ(entries.size(), 3u);

    EXPECT_EQ(entries[0].mountId, 36);
    EXPECT_EQ(entries[0].parentId, 35);
    EXPECT_EQ(entries[0].major, 98u);
    EXPECT_EQ(entries[0].minor, 0u);
    EXPECT_EQ(entries[0].root, "/mnt1");
    EXPECT_EQ(entries[0].mountPoint, "/mnt/parent dir");
    EXPECT_EQ(entries[0].fsType, "ext3");
    EXPECT_EQ(entries[0].source, "/dev/root");

    EXPECT_EQ(entries[1].mountPoint, "/mnt/Tab\tNew\nBack\\slash");
    EXPECT_EQ(entries[1].fsType, "ext4");

    // The last line has no newline; escapes are decoded in type and source as well.
    EXPECT_EQ(entries[2].fsType, "fuse.my fs");
    EXPECT_EQ(entries[2].source, "some source");
}

TEST(DriveList, LeavesOutMalformedLines) {
    const std::string text = "\n"
                             "1 2 8:1 / /no-dash rw ext4 /dev/sda1 rw\n"
                             "1 2 8:1 / /no-source rw - ext4\n"
                             "x 2 8:1 / /bad-id rw - ext4 /dev/sda1 rw\n"
                             "1 2 81 / /bad-device rw - ext4 /dev/sda1 rw\n"
                             "1 2 8:1x / /bad-minor rw - ext4 /dev/sda1 rw\n"
                             "1 2 8:1 / /dash-early - ext4 /dev/sda1 rw\n"
                             "3 2 8:2 / /good rw - ext4 /dev/sda2 rw\n"
                             "\\134 not a line at all\n";
    const std::vector<MountEntry> entries = parseMountInfo(text);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].mountPoint, "/good");
}

TEST(DriveList, ListsDrivesOfTheFixtureMountTable) {
    FakeSystem system;
    struct Expected {
        std::string root;
        DriveKind kind;
        std::string fsType;
        std::string device;
    };
    // Left out: proc, sysfs, devtmpfs, cgroup2, tmpfs /run, the snap's squashfs,
    // nfs4, the overlay, the zram disk, sshfs, cifs, a FUSE file system without a
    // device, and the USB stick's second mount at /media/user/again (the same
    // root of the same device). The bind mounts of sub-folders (/srv/data of sda2
    // at /export/data, /photos of the btrfs volume at /srv/photos) are trees of
    // their own and listed.
    const std::vector<Expected> expected = {
        {"/", DriveKind::Fixed, "ext4", "sda2"},
        {"/boot/efi", DriveKind::Fixed, "vfat", "sda1"},
        {"/media/user/VAULTRY STICK", DriveKind::Removable, "vfat", "sdb1"}, // USB bus
        {"/media/user/HOLIDAY_2009", DriveKind::CdRom, "iso9660", "sr0"},
        {"/export/data", DriveKind::Fixed, "ext4", "sda2"},
        {"/home", DriveKind::Fixed, "btrfs", "nvme0n1p2"}, // through the source
        {"/srv/photos", DriveKind::Fixed, "btrfs", "nvme0n1p2"},
        {"/media/user/SD", DriveKind::Removable, "exfat", "mmcblk0p1"},       // MMC bus
        {"/mnt/Tab\tNew\nBack\\slash", DriveKind::Removable, "ext4", "sdc1"}, // removable flag
        {"/media/user/Secret", DriveKind::Removable, "ext4", "dm-0"},         // on a USB disk
        {"/mnt/image", DriveKind::CdRom, "iso9660", "loop4"},                 // by file system
        {"/mnt/disc", DriveKind::CdRom, "udf", "loop5"},
        {"/mnt/old", DriveKind::Fixed, "ext4", "sde1"}, // a device sysfs does not show
    };
    const std::vector<Volume> volumes = SystemVolumeSource(system.Paths()).volumes();
    ASSERT_EQ(volumes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("volume " + std::to_string(i) + " " + expected[i].root);
        EXPECT_EQ(volumes[i].root, expected[i].root);
        EXPECT_EQ(KindName(volumes[i].kind), std::string(KindName(expected[i].kind)));
        EXPECT_EQ(volumes[i].fsType, expected[i].fsType);
        EXPECT_EQ(volumes[i].device, expected[i].device);
    }
}

// / and /home as subvolumes of one btrfs device: each mounted tree gets an entry,
// with the device's label, so /home can be catalogued; mounting / once more (the
// same root of the same device) adds none.
TEST(DriveList, ListsEachBtrfsSubvolumeMountOnce) {
    FakeSystem system;
    system.AddLabelLink("Fedora", "../../nvme0n1p2");
    const SystemVolumeSource source(system.Paths(kDataDir + "/mountinfo-btrfs"));
    const std::vector<Volume> volumes = source.volumes();
    std::vector<std::string> roots;
    for (const Volume& v : volumes) {
        roots.push_back(v.root);
        EXPECT_EQ(v.fsType, "btrfs");
        EXPECT_EQ(v.device, "nvme0n1p2");
    }
    EXPECT_EQ(roots, (std::vector<std::string>{"/", "/home", "/srv/photos"}));
    const std::vector<DriveEntry> entries = fillDriveList(source);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text, "/");
    EXPECT_EQ(entries[1].text, "/home Fedora");
    EXPECT_EQ(entries[1].root, "/home");
    EXPECT_EQ(entries[2].text, "/srv/photos Fedora");
}

TEST(DriveList, UnreadableMountTableListsNothing) {
    FakeSystem system;
    const SystemVolumeSource source(system.Paths(kDataDir + "/no-such-mountinfo"));
    EXPECT_TRUE(source.volumes().empty());
    EXPECT_TRUE(fillDriveList(source).empty());
}

TEST(DriveList, ReadsLabelsFromLinksThenBlkid) {
    FakeSystem system;
    system.AddLabelLink("System", "../../sda2");
    system.AddLabelLink("VAULTRY\\x20STICK", "../../sdb1");
    system.AddLabelLink("Fotos\\x20\xC3\x9C"
                        "berblick",
                        "../../nvme0n1p2");
    system.AddLabelLink("Back\\x5cup\\x2fAll", "../../sdc1");
    system.AddLabelLink("Stale", "../../sdz9");
    system.AddLabelLink("Crypt", "../../dm-0");
    // Device nodes for libblkid: the DVD and the loop images carry ISO 9660 names.
    WriteIsoImage(system.Dev() / "sr0", "HOLIDAY 2009");
    WriteIsoImage(system.Dev() / "loop4", "IMAGE");   // its sysfs size is 0: no medium
    WriteIsoImage(system.Dev() / "sdb1", "NOT USED"); // the link wins over the node
    WriteFile(system.Dev() / "sda1", std::string(64 * 1024, '\0')); // no file system known

    const SystemVolumeSource source(system.Paths());
    const struct {
        std::string root;
        std::string label;
    } cases[] = {
        {"/", "System"},
        {"/media/user/VAULTRY STICK", "VAULTRY STICK"},
        {"/home", "Fotos \xC3\x9C"
                  "berblick"},
        {"/mnt/Tab\tNew\nBack\\slash", "Back\\up/All"},
        {"/media/user/Secret", "Crypt"},
        {"/media/user/HOLIDAY_2009", "HOLIDAY 2009"}, // libblkid
        {"/mnt/image", ""},                           // no medium: not read
        {"/boot/efi", ""},                            // readable, nothing recognised
        {"/mnt/disc", ""},                            // no device node
        {"/net/archive", ""},                         // not a drive
        {"/nowhere", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        EXPECT_EQ(source.label(c.root), c.label);
    }
}

// FUSE: an ISO image that fuseiso serves (its source names no file) is found as
// the file the program serving the mount's connection holds open, and listed as
// an optical drive with the image's label; a FUSE mount whose program holds no
// image with a file system is not a drive; a fuseblk mount of a block device has
// the type udev records for the device, the same in the drive list and the facts.
TEST(DriveList, ListsFuseImagesAndTheTypeFuseReads) {
    const FakeSystem system;
    const fs::path image = system.Root() / "images/holiday.iso";
    WriteIsoImage(image, "HOLIDAY");
    WriteFile(system.Root() / "images/notes.db", std::string(4096, 'x'));
    // Process 4242 serves connection 45 from the image; 4343 serves 46 and holds
    // only a file without a file system; 17 is no FUSE program.
    const auto process = [&](const char* pid, const char* connection,
                             const std::vector<fs::path>& files) {
        const fs::path fd = system.Proc() / pid / "fd";
        fs::create_directories(fd);
        fs::create_symlink("/dev/fuse", fd / "4");
        fs::create_symlink("/dev/null", fd / "0");
        fs::create_symlink("pipe:[2801]", fd / "9");
        for (size_t i = 0; i < files.size(); ++i)
            fs::create_symlink(files[i], fd / std::to_string(5 + i));
        if (connection)
            WriteFile(system.Proc() / pid / "fdinfo/4",
                      std::string("pos:\t0\nflags:\t0100002\nmnt_id:\t28\nfuse_connection:\t") +
                          connection + "\n");
    };
    process("4242", "45", {image});
    process("4343", "46", {system.Root() / "images/notes.db"});
    process("17", nullptr, {image});
    WriteFile(system.Root() / "udev/b8:33", "S:disk/by-uuid/4A3B\nE:ID_FS_TYPE=exfat\n");
    const std::string table = (system.Root() / "mountinfo").string();
    WriteFile(table, "61 28 0:45 / /media/iso rw - fuse.fuseiso fuseiso rw\n"
                     "62 28 0:46 / /media/other rw - fuse.other other rw\n"
                     "63 28 8:33 / /media/stick rw - fuseblk /dev/sdc1 rw\n");
    const SystemVolumeSource source(system.Paths(table));
    const std::vector<Volume> volumes = source.volumes();
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].root, "/media/iso");
    EXPECT_EQ(volumes[0].kind, DriveKind::CdRom);
    EXPECT_EQ(volumes[0].fsType, "iso9660");
    EXPECT_EQ(source.label("/media/iso"), "HOLIDAY");
    EXPECT_EQ(volumes[1].root, "/media/stick");
    EXPECT_EQ(volumes[1].fsType, "exfat");

    const std::vector<MountedVolume> mounted = mountedVolumes(system.Paths(table));
    ASSERT_EQ(mounted.size(), 2u);
    EXPECT_EQ(mounted[0].device, image.string());
    EXPECT_EQ(mounted[0].label, "HOLIDAY");
    EXPECT_EQ(mounted[0].fsType, "iso9660");
    EXPECT_EQ(mounted[1].fsType, "exfat");
}

TEST(DriveList, DecodesHexEscapesOnly) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"My\\x20Stick", "My Stick"}, {"a\\x2fb\\x5Cc", "a/b\\c"},
        {"plain", "plain"},           {"\\x2", "\\x2"},
        {"\\xg0", "\\xg0"},           {"\\n\\040", "\\n\\040"},
        {"end\\x41", "endA"},         {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeUdevName(c.in), c.out) << c.in;
    }
}

namespace {

// A folder source that also notes every label it is asked for.
class SpyVolumeSource : public FolderVolumeSource {
public:
    using FolderVolumeSource::FolderVolumeSource;
    [[nodiscard]] std::string label(const std::string& root) const override {
        asked.push_back(root);
        return FolderVolumeSource::label(root);
    }
    mutable std::vector<std::string> asked;
};

} // namespace

TEST(DriveList, FirstEntryBareOthersWithBlankAndLabel) {
    const SpyVolumeSource source({{"/tmp/first", "Never shown"},
                                  {"/media/Disk with blanks", "Backup 2024"},
                                  {"/media/empty", ""},
                                  {"/media/cd", "AUDIO", DriveKind::CdRom}});
    const std::vector<DriveEntry> entries = fillDriveList(source);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/tmp/first", "/tmp/first"},
        {"/media/Disk with blanks Backup 2024", "/media/Disk with blanks"},
        {"/media/empty ", "/media/empty"},
        {"/media/cd AUDIO", "/media/cd"},
    };
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].text, expected[i].first);
        EXPECT_EQ(entries[i].root, expected[i].second);
    }
    // The first volume's label is never read.
    EXPECT_EQ(source.asked,
              (std::vector<std::string>{"/media/Disk with blanks", "/media/empty", "/media/cd"}));
}

TEST(DriveList, EntriesOfTheFixtureMachine) {
    FakeSystem system;
    system.AddLabelLink("System", "../../sda2");
    system.AddLabelLink("VAULTRY\\x20STICK", "../../sdb1");
    WriteIsoImage(system.Dev() / "sr0", "HOLIDAY 2009");
    const std::vector<DriveEntry> entries = fillDriveList(SystemVolumeSource(system.Paths()));
    ASSERT_EQ(entries.size(), 13u);
    EXPECT_EQ(entries[0].text, "/"); // labelled System, but the first entry stays bare
    EXPECT_EQ(entries[1].text, "/boot/efi ");
    EXPECT_EQ(entries[2].text, "/media/user/VAULTRY STICK VAULTRY STICK");
    EXPECT_EQ(entries[2].root, "/media/user/VAULTRY STICK");
    EXPECT_EQ(entries[3].text, "/media/user/HOLIDAY_2009 HOLIDAY 2009");
    EXPECT_EQ(nameOfDriveEntry(entries[2]), "VAULTRY STICK");
}

TEST(DriveList, ListsFoldersInOrderWithTheirLabels) {
    const FolderVolumeSource source({{"/b", "Bee"}, {"/a", "Ay", DriveKind::Removable}});
    const std::vector<Volume> volumes = source.volumes();
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].root, "/b");
    EXPECT_EQ(volumes[1].root, "/a");
    EXPECT_EQ(volumes[1].kind, DriveKind::Removable);
    EXPECT_EQ(source.label("/a"), "Ay");
    EXPECT_EQ(source.label("/c"), "");
}

TEST(DriveList, TakesTheLabelUpToHundredCharacters) {
    const std::string a150(150, 'a');
    std::string umlauts; // 120 x U+00E4, two bytes each
    std::string emoji;   // 101 x U+1F4BE, four bytes each
    for (int i = 0; i < 120; ++i) {
        umlauts += "\xC3\xA4";
    }
    for (int i = 0; i < 101; ++i) {
        emoji += "\xF0\x9F\x92\xBE";
    }
    const struct {
        DriveEntry entry;
        std::string name;
    } cases[] = {
        {{"/", "/"}, ""},                              // the first entry
        {{"/media/x ", "/media/x"}, ""},               // empty label
        {{"/media/a b Label", "/media/a b"}, "Label"}, // blank inside the root
        {{"/m  two blanks ", "/m"}, " two blanks "},   // the label keeps its blanks
        {{"/m " + a150, "/m"}, std::string(100, 'a')},
        {{"/m " + umlauts, "/m"}, umlauts.substr(0, 200)}, // 100 characters, 200 bytes
        {{"/m " + emoji, "/m"}, emoji.substr(0, 400)},
        {{"/m \xFF\xFE" + a150, "/m"}, "\xFF\xFE" + std::string(98, 'a')}, // invalid bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.text.substr(0, 30));
        EXPECT_EQ(nameOfDriveEntry(c.entry), c.name);
    }
}

TEST(DriveList, NeverCutsACharacter) {
    const struct {
        std::string text;
        std::size_t max;
        std::string out;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abc", 0, ""},
        {"\xC3\xA4\xC3\xB6", 1, "\xC3\xA4"},
        {"\xE2\x82\xAC"
         "x",
         1, "\xE2\x82\xAC"},
        {"\xE2\x82"
         "xy",
         2, "\xE2\x82"}, // a cut sequence: each byte is one character
        {"\xC0\xAF"
         "x",
         2, "\xC0\xAF"}, // overlong form: two characters
        {"\xED\xA0\x80"
         "x",
         3, "\xED\xA0\x80"}, // surrogate: three characters
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firstCharacters(c.text, c.max), c.out);
    }
}

// The live mount table of the machine running the tests. What it lists depends on
// the machine, so the check is against statfs and stat, asked independently.
TEST(DriveList, LiveMountTable) {
    const VolumeSource& source = defaultVolumeSource();
    const std::vector<Volume> volumes = source.volumes();
    const std::vector<DriveEntry> entries = fillDriveList(source);
    ASSERT_EQ(entries.size(), volumes.size());
    std::set<std::string> roots;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const Volume& v = volumes[i];
        std::cout << "[ drive    ] " << KindName(v.kind) << " " << v.fsType << " " << v.device
                  << " \"" << entries[i].text << "\"\n";
        EXPECT_TRUE(roots.insert(v.root).second) << v.root << " listed twice";
        EXPECT_EQ(entries[i].root, v.root);
        struct statfs sfs {};
        if (::statfs(v.root.c_str(), &sfs) == 0) {
            const std::set<long> notDrives = {
                TMPFS_MAGIC,           PROC_SUPER_MAGIC, SYSFS_MAGIC,        NFS_SUPER_MAGIC,
                OVERLAYFS_SUPER_MAGIC, RAMFS_MAGIC,      CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
                DEVPTS_SUPER_MAGIC,    SQUASHFS_MAGIC,   SMB_SUPER_MAGIC,    CIFS_SUPER_MAGIC};
            EXPECT_EQ(notDrives.count(static_cast<long>(sfs.f_type)), 0u) << v.root;
        }
    }
    // A root file system of a common disk type on a real device is a drive.
    struct statfs rootFs {};
    struct stat rootStat {};
    if (::statfs("/", &rootFs) == 0 && ::stat("/", &rootStat) == 0 &&
        ::major(rootStat.st_dev) != 0 &&
        (rootFs.f_type == EXT4_SUPER_MAGIC || rootFs.f_type == XFS_SUPER_MAGIC)) {
        EXPECT_EQ(roots.count("/"), 1u);
    }
}

// The mounted volumes of the fixture machine with their udev UUIDs and labels, and
// the facts of a folder on the USB stick: its mount, its place inside the volume,
// the disk's model from sysfs and the space statvfs reports.
TEST(DriveList, FactsOfTheFixtureMachine) {
    FakeSystem system;
    system.AddUuidLink("1234-ABCD", "../../sdb1");
    system.AddLabelLink("VAULTRY\\x20STICK", "../../sdb1");
    system.AddUuidLink("5e1f0000-aaaa", "../../dm-0");
    const fs::path disk = system.Sys() / "devices" / kDevices[2].path / "..";
    WriteFile(disk / "device/vendor", "Acme    \n");
    WriteFile(disk / "device/model", "Flash Drive     \n");

    std::vector<std::string> seen;
    for (const MountedVolume& v : mountedVolumes(system.Paths()))
        seen.push_back(v.mountPoint + "|" + v.fsRoot + "|" + v.device + "|" + v.uuid + "|" +
                       v.label);
    const std::vector<std::string> stick = {
        "/media/user/VAULTRY STICK|/|/dev/sdb1|1234-ABCD|VAULTRY STICK",
        "/media/user/again|/|/dev/sdb1|1234-ABCD|VAULTRY STICK"};
    for (const std::string& line : stick)
        EXPECT_NE(std::find(seen.begin(), seen.end(), line), seen.end()) << line;
    EXPECT_NE(std::find(seen.begin(), seen.end(), "/media/user/Secret|/|/dev/dm-0|5e1f0000-aaaa|"),
              seen.end());
    for (const std::string& line : seen) {
        EXPECT_EQ(line.find("/proc"), std::string::npos) << "not a volume: " << line;
        EXPECT_EQ(line.find("/net/archive"), std::string::npos) << "not a volume: " << line;
    }

    // A real folder standing in for the stick's mount point.
    const fs::path mountPoint =
        fs::temp_directory_path() / ("vaultry-probe-" + std::to_string(getpid()));
    fs::create_directories(mountPoint / "Photos");
    const std::string table =
        "42 30 8:17 / " + mountPoint.string() + " rw,nosuid - vfat /dev/sdb1 rw\n";
    WriteFile(system.Sys() / "mountinfo-probe", table);
    const VolumeFacts facts =
        probeVolume((mountPoint / "Photos").string(),
                    system.Paths((system.Sys() / "mountinfo-probe").string()));
    EXPECT_EQ(facts.mountPoint, mountPoint.string());
    EXPECT_EQ(facts.root, "/Photos");
    EXPECT_EQ(facts.fileSystem, "vfat");
    EXPECT_EQ(facts.device, "/dev/sdb1");
    EXPECT_EQ(facts.uuid, "1234-ABCD");
    EXPECT_EQ(facts.label, "VAULTRY STICK");
    EXPECT_EQ(facts.model, "Acme Flash Drive");
    EXPECT_GT(facts.capacity, 0u);
    EXPECT_LE(facts.freeSpace, facts.capacity);
    fs::remove_all(mountPoint);
}
