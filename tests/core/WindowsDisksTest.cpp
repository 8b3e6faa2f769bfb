// Disks as Windows and other systems leave them, mounted as Linux users mount
// them: an NTFS image through ntfs-3g, whose hidden and system entries the
// catalog leaves out, and a FAT image through fusefat, which FUSE serves from
// the image file. Their facts and drive entries carry the file system's own type,
// label and UUID, as blkid reads them from the image. The mounts need root and
// the tools; the tests skip, saying why, without them.
#include "TestUtil.h"
#include "core/catalog/CatalogTree.h"
#include "core/scan/DriveList.h"
#include "core/scan/ScanPasses.h"
#include "core/scan/VolumeProbe.h"
#include "core/scan/WindowsAttributes.h"
#include "core/text/Collator.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

using namespace vaultry;

namespace {

bool RunShell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

using test::Shell;

std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

#define REQUIRE_ROOT_AND_TOOLS(tools)                                                              \
    do {                                                                                           \
        if (geteuid() != 0)                                                                        \
            GTEST_SKIP() << "needs root to mount (CI runs the suite as root first)";               \
        if (!RunShell("for t in " tools "; do command -v $t >/dev/null || exit 1; done"))          \
            GTEST_SKIP() << "one of " tools " is not installed (scripts/install-deps)";            \
    } while (false)

// A FUSE mount of the test's, undone however the test ends.
class FuseMount {
public:
    bool mount(const std::string& command, const std::string& point) {
        if (!RunShell("mkdir -p '" + point + "' && " + command + " >/dev/null 2>&1"))
            return false;
        m_point = point;
        return true;
    }
    ~FuseMount() {
        if (!m_point.empty())
            umount2(m_point.c_str(), MNT_DETACH);
    }

private:
    std::string m_point;
};

// The catalog of the folder as "level:name" lines, folders with a '/'.
std::vector<std::string> Catalog(const std::string& root) {
    static const Collator collator("");
    ScanOptions options;
    options.collator = &collator;
    ScanRecord record;
    (void)countEntries(root, options, &record);
    CatalogTree tree;
    addFolderToTree(tree, root, kNoNode, &record);
    std::vector<std::string> out;
    for (NodeId n = tree.firstNode(); n != kNoNode; n = tree.next(n))
        out.push_back(std::to_string(tree.level(n)) + ":" + std::string(tree.text(n)) +
                      (tree.isFolder(n) ? "/" : ""));
    return out;
}

// The entry the system's drive list shows for the mount point; empty when none.
std::string DriveEntryAt(const std::string& point) {
    for (const DriveEntry& e : fillDriveList(SystemVolumeSource()))
        if (e.root == point)
            return e.text;
    return {};
}

} // namespace

// A disk used on Windows: the recycle bin, System Volume Information, a hidden
// file, a desktop.ini marked system and a hidden folder with its content are not
// in the catalog; everything else is, the root (which NTFS marks hidden and
// system itself) scanned as ever. The facts say ntfs, with blkid's label and UUID.
TEST(WindowsDisks, NtfsCatalogLeavesOutHiddenAndSystemEntries) {
    REQUIRE_ROOT_AND_TOOLS("mkntfs ntfs-3g setfattr blkid");
    test::TempDir dir;
    const std::string image = dir / "ntfs.img";
    const std::string m = RealPath(dir.path()) + "/m";
    ASSERT_TRUE(RunShell("truncate -s 16M '" + image + "' && mkntfs -q -F -f -L WINDISK '" + image +
                         "' >/dev/null 2>&1"));
    FuseMount mount;
    ASSERT_TRUE(mount.mount("ntfs-3g '" + image + "' '" + m + "'", m));
    const std::string make =
        "cd '" + m + "' && mkdir -p '$RECYCLE.BIN/S-1-5-21' 'System Volume Information' " +
        "Docs/Private Docs/Open && touch '$RECYCLE.BIN/S-1-5-21/$R0AB12.txt' Docs/plan.txt " +
        "Docs/secret.txt Docs/Private/diary.txt Docs/Open/note.txt && " +
        "printf '[.ShellClassInfo]\\r\\n' > Docs/desktop.ini && " +
        // 0x16: hidden, system, folder; 0x22: hidden, archive; 0x24: system, archive.
        "setfattr -n system.ntfs_attrib_be -v 0x00000016 '$RECYCLE.BIN' && " +
        "setfattr -n system.ntfs_attrib_be -v 0x00000016 'System Volume Information' && " +
        "setfattr -n system.ntfs_attrib_be -v 0x00000022 Docs/secret.txt && " +
        "setfattr -n system.ntfs_attrib_be -v 0x00000012 Docs/Private && " +
        "setfattr -n system.ntfs_attrib_be -v 0x00000024 Docs/desktop.ini";
    ASSERT_TRUE(RunShell(make));
    ASSERT_EQ(WindowsAttributes::of(m).way(), WindowsAttributes::Way::NtfsBigEndian);

    EXPECT_EQ(Catalog(m),
              (std::vector<std::string>{"0:Docs/", "1:Open/", "2:note.txt", "1:plan.txt"}));
    // A scan of a folder inside the disk leaves them out the same way.
    EXPECT_EQ(Catalog(m + "/Docs"),
              (std::vector<std::string>{"0:Open/", "1:note.txt", "0:plan.txt"}));

    const VolumeFacts facts = probeVolume(m);
    EXPECT_EQ(facts.fileSystem, "ntfs");
    EXPECT_EQ(facts.label, "WINDISK");
    EXPECT_EQ(facts.uuid, Shell("blkid -s UUID -o value '" + image + "'"));
    EXPECT_EQ(facts.device, image);
    EXPECT_EQ(DriveEntryAt(m), m + " WINDISK");
}

// A FAT image that fusefat serves names no file as its source: the image is found
// as the file the FUSE program holds open. The drive list offers it with its
// label; its facts carry vfat, the label and the UUID; fusefat shows no Windows
// attributes, so the scan asks for none.
TEST(WindowsDisks, FatImageThroughFuseHasItsLabelAndUuid) {
    REQUIRE_ROOT_AND_TOOLS("mkfs.vfat fusefat blkid");
    test::TempDir dir;
    const std::string image = RealPath(dir.path()) + "/fat.img";
    const std::string m = RealPath(dir.path()) + "/m";
    ASSERT_TRUE(RunShell("truncate -s 8M '" + image + "' && mkfs.vfat -n FATDISK '" + image +
                         "' >/dev/null"));
    FuseMount mount;
    ASSERT_TRUE(mount.mount("fusefat -o rw+ '" + image + "' '" + m + "'", m));
    ASSERT_TRUE(RunShell("mkdir '" + m + "/Docs' && touch '" + m + "/Docs/a.txt'"));

    const VolumeFacts facts = probeVolume(m + "/Docs");
    EXPECT_EQ(facts.fileSystem, "vfat");
    EXPECT_EQ(facts.label, "FATDISK");
    EXPECT_EQ(facts.uuid, Shell("blkid -s UUID -o value '" + image + "'"));
    EXPECT_EQ(facts.device, image);
    EXPECT_EQ(facts.root, "/Docs");
    EXPECT_EQ(DriveEntryAt(m), m + " FATDISK");
    bool mounted = false;
    for (const MountedVolume& v : mountedVolumes())
        mounted = mounted || (v.mountPoint == m && v.uuid == facts.uuid && v.fsType == "vfat");
    EXPECT_TRUE(mounted) << "the image is among the mounted volumes, for the connected mark";
    EXPECT_FALSE(WindowsAttributes::of(m).any());
}
