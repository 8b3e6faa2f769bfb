// Mount points and the scan: a folder that is a mount point (a bind mount of the
// same file system too) is recorded without children; every other folder is
// entered, whatever its device number (btrfs subvolumes). The decision by the
// mount table runs over a sample table; real mounts (loop images, bind mounts)
// are made when the tests run as root and skipped, saying why, otherwise.
#include "TestUtil.h"
#include "core/scan/MountTable.h"
#include "core/scan/ScanPasses.h"
#include "core/text/Collator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace vaultry;

namespace {

void MakeDirs(const std::string& path) {
    ASSERT_EQ(std::system(("mkdir -p '" + path + "'").c_str()), 0) << path;
}

std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

// Count pass and tree pass as the program runs them; the walk as "level:name/".
std::vector<std::string> ScanWalk(const std::string& root,
                                  const std::string* mountTable = nullptr) {
    static const Collator collator("");
    ScanOptions options;
    options.collator = &collator;
    options.mountTable = mountTable;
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

// Runs a shell command as the test's setup; false when it failed.
bool RunShell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Skips the test unless it runs as root and the tools are there.
#define REQUIRE_ROOT_AND(tool)                                                                     \
    do {                                                                                           \
        if (geteuid() != 0)                                                                        \
            GTEST_SKIP() << "needs root to mount (CI runs the suite as root first)";               \
        if (!RunShell("command -v " tool))                                                         \
            GTEST_SKIP() << tool " is not installed";                                              \
    } while (false)

// Unmounts and detaches whatever the test mounted, also when it fails half-way.
class Mounts {
public:
    ~Mounts() {
        for (auto it = m_points.rbegin(); it != m_points.rend(); ++it)
            umount2(it->c_str(), MNT_DETACH);
    }
    bool mount(const std::string& command, const std::string& point) {
        if (!RunShell(command))
            return false;
        m_points.push_back(point);
        return true;
    }

private:
    std::vector<std::string> m_points;
};

} // namespace

// The decision over a sample mount table: a bind mount of the same device and a
// mount whose path holds an escaped blank are mount points inside the scanned
// folder; a mount on another mount inside it, and mounts outside it, are not
// looked at; plain folders are no mount points.
TEST(ScanMounts, DecidedFromASampleMountTable) {
    test::TempDir dir;
    const std::string root = RealPath(dir.path());
    for (const char* d : {"bind/inner", "sub/m blank/x", "plain/y"})
        MakeDirs(root + "/" + d);
    const std::string table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "20 1 8:1 /usr " +
                              root +
                              "/bind rw - ext4 /dev/sda1 rw\n"
                              "21 1 0:40 / " +
                              root +
                              "/sub/m\\040blank rw - tmpfs tmpfs rw\n"
                              "22 20 0:41 / " +
                              root +
                              "/bind/inner rw - tmpfs tmpfs rw\n"
                              "23 1 0:42 / /elsewhere rw - tmpfs tmpfs rw\n";
    const MountPoints points = MountPoints::inside(parseMountInfo(table), root);

    // The place of a path below root, name by name.
    const auto placeOf = [&points](const std::string& path) {
        MountPoints::Place place = points.top();
        for (size_t at = 0; at < path.size();) {
            const size_t slash = std::min(path.find('/', at), path.size());
            place = points.child(place, path.substr(at, slash - at));
            at = slash + 1;
        }
        return place;
    };
    const struct {
        std::string path;
        bool mountPoint;
    } cases[] = {
        {"bind", true},     {"sub/m blank", true}, {"plain", false}, {"sub", false},
        {"plain/y", false}, {"bind/inner", false}, // below a mount point the scan does not enter
        {"sub/m", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(points.isMountPoint(placeOf(c.path)), c.mountPoint) << c.path;
    // Folders that lead to no mount point are nowhere: the walk stops asking there.
    EXPECT_EQ(placeOf("plain"), MountPoints::kNowhere);
    EXPECT_NE(placeOf("sub"), MountPoints::kNowhere);

    // The scan by that table: the mount points are folders without children.
    EXPECT_EQ(ScanWalk(root, &table),
              (std::vector<std::string>{"0:bind/", "0:plain/", "1:y/", "0:sub/", "1:m blank/"}));
}

// A table without mounts inside the folder decides nothing there.
TEST(ScanMounts, NoneInsideTheFolder) {
    test::TempDir dir;
    const std::string root = RealPath(dir.path());
    MakeDirs(root + "/a/b");
    const std::string table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "2 1 0:40 / " +
                              root + "x rw - tmpfs tmpfs rw\n";
    EXPECT_TRUE(MountPoints::inside(parseMountInfo(table), root).empty());
    EXPECT_EQ(MountPoints::inside(parseMountInfo(table), root).top(), MountPoints::kNowhere);
    EXPECT_EQ(ScanWalk(root, &table), (std::vector<std::string>{"0:a/", "1:b/"}));
}

// A bind mount of a folder of the same file system inside the scanned folder is
// recorded without children (a scan of / must not record /usr twice); the
// folder it shows is recorded whole.
TEST(ScanMounts, BindMountInsideTheFolderIsRecordedWithoutChildren) {
    REQUIRE_ROOT_AND("mount");
    test::TempDir dir;
    const std::string root = RealPath(dir.path());
    MakeDirs(root + "/src/inner");
    test::WriteFile(root + "/src/inner/file", "");
    MakeDirs(root + "/view");
    Mounts mounts;
    ASSERT_TRUE(
        mounts.mount("mount --bind '" + root + "/src' '" + root + "/view'", root + "/view"));
    ASSERT_EQ(StatOf(root + "/view").st_dev, StatOf(root + "/src").st_dev);
    EXPECT_EQ(ScanWalk(root),
              (std::vector<std::string>{"0:src/", "1:inner/", "2:file", "0:view/"}));
}

// btrfs: a subvolume has a device number of its own without being a mount point,
// so it is entered; a subvolume mounted inside the scanned folder is a mount
// point, recorded without children.
TEST(ScanMounts, BtrfsSubvolumesAreEnteredTheirMountsAreNot) {
    REQUIRE_ROOT_AND("mkfs.btrfs");
    test::TempDir dir;
    const std::string root = RealPath(dir.path());
    const std::string image = root + "/btrfs.img";
    const std::string top = root + "/top";
    MakeDirs(top);
    ASSERT_TRUE(RunShell("truncate -s 160M '" + image + "' && mkfs.btrfs -q '" + image + "'"));
    Mounts mounts;
    if (!mounts.mount("mount -o loop '" + image + "' '" + top + "'", top))
        GTEST_SKIP() << "this kernel or container can't mount a loop image";
    ASSERT_TRUE(RunShell("btrfs subvolume create '" + top + "/snap1'"));
    MakeDirs(top + "/snap1/sub");
    test::WriteFile(top + "/snap1/sub/file", "");
    MakeDirs(top + "/mnt");
    ASSERT_NE(StatOf(top + "/snap1").st_dev, StatOf(top).st_dev);
    // The subvolume mounted again from the loop device the image is on.
    ASSERT_TRUE(mounts.mount("mount -o subvol=snap1 \"$(findmnt -n -o SOURCE '" + top + "')\" '" +
                                 top + "/mnt'",
                             top + "/mnt"));

    EXPECT_EQ(ScanWalk(top), (std::vector<std::string>{"0:mnt/", "0:snap1/", "1:sub/", "2:file"}));
}
