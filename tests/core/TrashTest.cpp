/*
 * Drives the trash functions against real files in temporary folders and checks what ends up on
 * disk: the trashed file, its info file and the original. A test usually makes a TempDir, then
 * points XDG_DATA_HOME at a data folder in it, moves or copies a file into the trash and reads the
 * returned entry's two paths. The order of those locals matters: they are destroyed in reverse, so
 * the variable goes back, and a mounted volume is released, before the folder is deleted. The
 * environment is shared by the whole process, so these tests can't run in parallel threads. The
 * last two tests mount a small ext4 image as a second file system and are skipped without root or
 * a working mount.
 */
#include "core/io/Trash.h"

#include "TestUtil.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace vaultry;
using namespace vaultry::test;

namespace {

// Points XDG_DATA_HOME at a folder for a scope, then back.
class DataHomeScope {
public:
    explicit DataHomeScope(const std::string& folder) {
        // The value is copied into a string before the next setenv, which may overwrite or move
        // the text that getenv points to.
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            m_previous = old;
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~DataHomeScope() {
        if (m_previous)
            ::setenv("XDG_DATA_HOME", m_previous->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    // A copy would put the variable back a second time, possibly after another scope had changed
    // it.
    DataHomeScope(const DataHomeScope&) = delete;
    DataHomeScope& operator=(const DataHomeScope&) = delete;

private:
    // Empty means the variable was not set, which differs from set to an empty string: the first
    // is undone with unsetenv, the second with setenv.
    std::optional<std::string> m_previous;
};

// The path with its symbolic links resolved, as the info files are expected to hold it; a
// temporary folder may itself be reached through a link. Empty when the path doesn't exist, so a
// file that is about to be moved is looked up by its folder.
std::string RealPath(const std::string& path) {
    // With a null buffer realpath allocates the result, which has to be freed here; free accepts
    // the null of a failed call.
    char* real = ::realpath(path.c_str(), nullptr);
    std::string out = real ? real : "";
    std::free(real);
    return out;
}

// The names in a folder, "." and ".." left out; empty for a missing folder.
std::vector<std::string> Names(const std::string& folder) {
    // The names come in whatever order readdir gives them, so callers compare only counts,
    // emptiness or a single name.
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
    }
    return names;
}

// Type and permission bits of the path itself: lstat doesn't follow a link, so S_ISLNK can be
// asked of the result. A missing path gives 0, which is no file type at all.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// The info file a trash entry should hold for a file at path, its date checked
// to be this minute's apart from the seconds a slow run takes.
void ExpectInfo(const std::string& infoPath, const std::string& encodedPath) {
    // The ASSERT lines here leave only this helper, not the calling test, which goes on with its
    // own checks. A missing info file reads as empty text and fails at the match.
    const std::string info = ReadFile(infoPath);
    std::smatch match;
    // The whole text has to match, so an extra line or a missing final newline fails. The dot
    // doesn't match a newline, which keeps the captured path on its one line.
    ASSERT_TRUE(std::regex_match(info, match,
                                 std::regex("\\[Trash Info\\]\nPath=(.*)\nDeletionDate="
                                            "(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\n")))
        << info;
    EXPECT_EQ(match[1].str(), encodedPath);
    std::tm when{};
    ASSERT_NE(::strptime(match[2].str().c_str(), "%Y-%m-%dT%H:%M:%S", &when), nullptr);
    // The date is local time without a zone; -1 lets mktime work out whether summer time applies.
    // Left at 0, the result would be an hour off in summer.
    when.tm_isdst = -1;
    EXPECT_LT(std::abs(std::difftime(std::time(nullptr), std::mktime(&when))), 120.0)
        << match[2].str();
}

} // namespace

TEST(Trash, HomeTrashFolderFollowsTheDesktopsVariables) {
    // After the loop these two pointers serve only to tell whether a variable was set; the values
    // put back come from the string copies, since the setenv calls below may overwrite the text.
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const std::string savedData = data ? data : "";
    const std::string savedHome = home ? home : "";
    struct Case {
        const char* data; // nullptr: unset
        const char* home;
        const char* expected;
    };
    // An absolute XDG_DATA_HOME wins, with or without a trailing slash. Unset, empty or relative,
    // it gives way to .local/share below HOME, and with neither variable the result is empty.
    for (const Case& c : std::vector<Case>{
             {"/x/data", "/h", "/x/data/Trash"},
             {"/x/data/", "/h", "/x/data/Trash"},
             {nullptr, "/h", "/h/.local/share/Trash"},
             {"", "/h/", "/h/.local/share/Trash"},
             {"relative/data", "/h", "/h/.local/share/Trash"}, // relative: ignored
             {nullptr, nullptr, ""},
         }) {
        c.data ? ::setenv("XDG_DATA_HOME", c.data, 1) : ::unsetenv("XDG_DATA_HOME");
        c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
        // A null char pointer must not be streamed, hence the placeholder text for the unset case.
        EXPECT_EQ(homeTrashFolder(), c.expected) << (c.data ? c.data : "(unset)");
    }
    data ? ::setenv("XDG_DATA_HOME", savedData.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    home ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
}

TEST(Trash, MovePutsTheFileAndItsInfoIntoTheHomeTrash) {
    TempDir dir;
    // The data folder doesn't exist yet: the first move has to create it along with the trash
    // folders.
    const DataHomeScope scope(dir / "data");
    ::mkdir((dir / "Catalogs").c_str(), 0755);
    // The name holds what the info file has to encode: blanks become %20, the percent sign %25 and
    // the two bytes of the letter %C3%A4. The names inside the trash stay unencoded.
    const std::string path = dir / "Catalogs/Fotos 100% \xc3\xa4.txt";
    WriteFile(path, "catalog bytes");

    const auto entry = moveToTrash(path);
    ASSERT_TRUE(entry) << std::strerror(errno);
    const std::string trash = dir / "data/Trash";
    EXPECT_EQ(entry->file, trash + "/files/Fotos 100% \xc3\xa4.txt");
    EXPECT_EQ(entry->info, trash + "/info/Fotos 100% \xc3\xa4.txt.trashinfo");
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(ReadFile(entry->file), "catalog bytes");
    // The folder is resolved rather than the file, which is no longer there.
    ExpectInfo(entry->info, RealPath(dir / "Catalogs") + "/Fotos%20100%25%20%C3%A4.txt");
    // Made private, whatever the umask lets through.
    for (const std::string& folder : {trash, trash + "/files", trash + "/info"})
        EXPECT_EQ(ModeOf(folder) & 0777, 0700u) << folder;

    // A symbolic link goes in itself; what it leads to stays.
    WriteFile(dir / "target.txt", "target");
    // The target is relative, so the link no longer leads to it from inside the trash; the check
    // below therefore looks at the link itself instead of reading through it.
    ASSERT_EQ(::symlink("target.txt", (dir / "link.txt").c_str()), 0);
    const auto link = moveToTrash(dir / "link.txt");
    ASSERT_TRUE(link);
    EXPECT_TRUE(S_ISLNK(ModeOf(link->file)));
    EXPECT_FALSE(Exists(dir / "link.txt"));
    EXPECT_EQ(ReadFile(dir / "target.txt"), "target");

    // A file that isn't there: nothing, and the trash is as it was.
    errno = 0;
    EXPECT_FALSE(moveToTrash(dir / "missing.txt"));
    EXPECT_EQ(errno, ENOENT);
    // Two info files: the one of the catalog and the one of the link. The failed move added none.
    EXPECT_EQ(Names(trash + "/info").size(), 2u);
}

TEST(Trash, CopyLeavesTheFileAndRemoveTakesTheEntryOutAgain) {
    TempDir dir;
    const DataHomeScope scope(dir / "data");
    const std::string path = dir / "Disk.txt";
    WriteFile(path, "old catalog");

    const auto entry = copyToTrash(path);
    ASSERT_TRUE(entry) << std::strerror(errno);
    EXPECT_EQ(ReadFile(path), "old catalog");
    EXPECT_EQ(ReadFile(entry->file), "old catalog");
    ExpectInfo(entry->info, RealPath(dir.path()) + "/Disk.txt");
    // On one file system the trash holds a second link, not a second copy.
    struct stat original {};
    struct stat trashed {};
    ASSERT_EQ(::stat(path.c_str(), &original), 0);
    ASSERT_EQ(::stat(entry->file.c_str(), &trashed), 0);
    // Equal inode numbers prove a hard link here because both paths lie on one file system.
    EXPECT_EQ(original.st_ino, trashed.st_ino);

    // A save replaces the file by a rename: the trash keeps the old content.
    WriteFile(dir / "new.tmp", "new catalog");
    // The rename gives the path a new inode and leaves the old one to the trash. Writing into the
    // file in place would change the trashed content too, as both names share one inode.
    ASSERT_EQ(::rename((dir / "new.tmp").c_str(), path.c_str()), 0);
    EXPECT_EQ(ReadFile(entry->file), "old catalog");

    removeFromTrash(*entry);
    EXPECT_TRUE(Names(dir / "data/Trash/files").empty());
    EXPECT_TRUE(Names(dir / "data/Trash/info").empty());
    EXPECT_EQ(ReadFile(path), "new catalog");
}

TEST(Trash, SecondEntryOfOneNameGetsANumberBeforeItsExtension) {
    struct Case {
        const char* name;
        const char* second;
        const char* third;
    };
    // The number goes before the last dot only, so archive.tar.gz becomes archive.tar.2.gz. A dot
    // at the very start begins no extension: .hidden becomes .hidden.2.
    for (const Case& c :
         std::vector<Case>{{"a.txt", "a.2.txt", "a.3.txt"},
                           {"README", "README.2", "README.3"},
                           {"archive.tar.gz", "archive.tar.2.gz", "archive.tar.3.gz"},
                           {".hidden", ".hidden.2", ".hidden.3"}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const DataHomeScope scope(dir / "data");
        std::vector<std::string> names;
        // Three files of one name from three folders, with their index as content, so a mixed-up
        // entry shows. The middle one is copied: copies and moves draw on the same numbering.
        for (int i = 0; i < 3; ++i) {
            const std::string folder = dir / std::to_string(i);
            ::mkdir(folder.c_str(), 0755);
            WriteFile(folder + "/" + c.name, std::to_string(i));
            const auto entry =
                i == 1 ? copyToTrash(folder + "/" + c.name) : moveToTrash(folder + "/" + c.name);
            ASSERT_TRUE(entry) << std::strerror(errno);
            EXPECT_EQ(ReadFile(entry->file), std::to_string(i));
            EXPECT_EQ(entry->info, dir / "data/Trash/info/" +
                                       entry->file.substr(entry->file.rfind('/') + 1) +
                                       ".trashinfo");
            // Each info file names the path its own file came from.
            ExpectInfo(entry->info, RealPath(folder) + "/" + c.name);
            names.push_back(entry->file.substr(entry->file.rfind('/') + 1));
        }
        EXPECT_EQ(names, (std::vector<std::string>{c.name, c.second, c.third}));
    }
}

TEST(Trash, LeftoverFileWithoutInfoIsNeverReplaced) {
    TempDir dir;
    const DataHomeScope scope(dir / "data");
    WriteFile(dir / "b.txt", "new");
    const auto made = copyToTrash(dir / "b.txt"); // makes the trash folders
    ASSERT_TRUE(made);
    // Takes the entry out again but leaves the folders, so that the leftovers can be written
    // straight into them.
    removeFromTrash(*made);
    // Files whose info files are gone (a crash between the two, a careless tool).
    const std::string trash = dir / "data/Trash";
    WriteFile(trash + "/files/b.txt", "leftover 1");
    WriteFile(trash + "/files/b.2.txt", "leftover 2");

    // No info file claims b.txt or b.2.txt, yet both names are taken in the files folder, so the
    // entry has to end up as b.3.txt.
    const auto moved = moveToTrash(dir / "b.txt");
    ASSERT_TRUE(moved) << std::strerror(errno);
    EXPECT_EQ(moved->file, trash + "/files/b.3.txt");
    EXPECT_EQ(ReadFile(moved->file), "new");
    EXPECT_EQ(ReadFile(trash + "/files/b.txt"), "leftover 1");
    EXPECT_EQ(ReadFile(trash + "/files/b.2.txt"), "leftover 2");
    // The names tried on the way must leave no info files behind, or the leftovers would appear to
    // have come from this path.
    EXPECT_EQ(Names(trash + "/info"), std::vector<std::string>{"b.3.txt.trashinfo"});
}

TEST(Trash, NameAtTheLongestIsShortenedAtACharacterStart) {
    TempDir dir;
    const DataHomeScope scope(dir / "data");
    // A catalog name of 251 bytes (125 two-byte letters and an 'x') and ".txt":
    // 255 bytes, the longest name; with ".trashinfo" it would not fit.
    std::string stem;
    for (int i = 0; i < 125; ++i)
        stem += "\xc3\xa9";
    stem += "x";
    const std::string name = stem + ".txt";
    // 125 letters of 2 bytes, the 'x' and the 4 bytes of the extension: 250 + 1 + 4 = 255.
    ASSERT_EQ(name.size(), size_t(NAME_MAX));

    std::vector<std::string> trashNames;
    // The second round meets the shortened name of the first, so shortening and numbering have to
    // work together.
    for (int i = 0; i < 2; ++i) {
        const std::string folder = dir / std::to_string(i);
        ::mkdir(folder.c_str(), 0755);
        WriteFile(folder + "/" + name, "catalog");
        const auto entry = moveToTrash(folder + "/" + name);
        ASSERT_TRUE(entry) << std::strerror(errno);
        EXPECT_FALSE(Exists(folder + "/" + name));
        EXPECT_EQ(ReadFile(entry->file), "catalog");
        // The info file keeps the whole name: restoring goes by the path.
        std::string encoded;
        for (int k = 0; k < 125; ++k)
            encoded += "%C3%A9";
        ExpectInfo(entry->info, RealPath(folder) + "/" + encoded + "x.txt");
        const std::string infoName = entry->info.substr(entry->info.rfind('/') + 1);
        EXPECT_LE(infoName.size(), size_t(NAME_MAX));
        trashNames.push_back(entry->file.substr(entry->file.rfind('/') + 1));
    }
    // 255 less ".trashinfo" and ".txt" leaves 241 bytes, which would end inside
    // a letter: 240 (120 letters); the second entry has ".2" less room.
    EXPECT_EQ(trashNames[0], stem.substr(0, 240) + ".txt");
    // 241 less the 2 bytes of ".2" is 239, again inside a letter, so 238 bytes remain: 119
    // letters.
    EXPECT_EQ(trashNames[1], stem.substr(0, 238) + ".2.txt");
}

TEST(Trash, LinkPlantedInPlaceOfATrashFolderIsRefused) {
    // The link takes the place of the trash folder itself, then of each of its two subfolders.
    for (const char* planted : {"Trash", "Trash/files", "Trash/info"}) {
        SCOPED_TRACE(planted);
        TempDir dir;
        const DataHomeScope scope(dir / "data");
        ::mkdir((dir / "data").c_str(), 0700);
        // A link inside the trash needs a real trash folder around it; for the first case that
        // name has to stay free for the link.
        if (std::string(planted) != "Trash")
            ::mkdir((dir / "data/Trash").c_str(), 0700);
        ::mkdir((dir / "elsewhere").c_str(), 0700);
        ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "data/" + planted).c_str()), 0);
        WriteFile(dir / "Disk.txt", "catalog");

        // Cleared first, so that a value left by an earlier call can't pass for the reason of this
        // failure.
        errno = 0;
        EXPECT_FALSE(moveToTrash(dir / "Disk.txt"));
        EXPECT_NE(errno, 0);
        EXPECT_FALSE(copyToTrash(dir / "Disk.txt"));
        EXPECT_EQ(ReadFile(dir / "Disk.txt"), "catalog");
        // Had the link been followed, files or folders would have turned up at its target.
        EXPECT_TRUE(Names(dir / "elsewhere").empty());
        EXPECT_TRUE(S_ISLNK(ModeOf(dir / "data/" + planted)));
        // No info file is left behind for the entry that failed.
        EXPECT_TRUE(Names(dir / "data/Trash/info").empty());
    }
}

namespace {

// An ext4 image mounted on a folder of its own for a test's scope; unmounted and
// its loop device detached at the end, however the test ends.
class LoopMount {
public:
    explicit LoopMount(const TempDir& dir) : m_image(dir / "volume.img"), m_point(dir / "mnt") {
        ::mkdir(m_point.c_str(), 0755);
        // The steps are joined with &&, so a missing mkfs.ext4 or a refused mount makes the whole
        // command fail. The quotes keep a path with blanks in one piece.
        const std::string make = "truncate -s 16M '" + m_image + "' && mkfs.ext4 -q '" + m_image +
                                 "' 2>/dev/null && mount -o loop '" + m_image + "' '" + m_point +
                                 "' 2>/dev/null";
        m_mounted = std::system(make.c_str()) == 0;
    }
    // Has to run before the TempDir is destroyed: its recursive delete would otherwise walk into
    // the mounted volume and couldn't remove the mount point. Declaring the mount after the folder
    // ensures that.
    ~LoopMount() {
        if (m_mounted)
            (void)std::system(("umount '" + m_point + "'").c_str());
        // mount -o loop detaches on unmount; a device left over is detached here.
        (void)std::system(
            ("losetup -j '" + m_image + "' | cut -d: -f1 | xargs -r -n1 losetup -d 2>/dev/null")
                .c_str());
    }
    // A copy would unmount the same folder twice.
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    // False when a step of the setup failed; the tests then skip instead of failing.
    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] const std::string& point() const { return m_point; }

private:
    std::string m_image;
    std::string m_point;
    bool m_mounted = false;
};

} // namespace

TEST(Trash, FileOnAnotherFileSystemGoesToTheTrashAtItsTop) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting an ext4 image takes root";
    TempDir dir;
    const DataHomeScope scope(dir / "data");
    LoopMount volume(dir);
    if (!volume.mounted())
        GTEST_SKIP() << "could not mount an ext4 image (no loop devices or no mount rights here)";
    // Resolved once, so that the expected paths match those built from the volume's real top.
    const std::string top = RealPath(volume.point());
    const std::string uid = std::to_string(::geteuid());
    ::mkdir((top + "/Sub dir").c_str(), 0755);

    // No shared .Trash: the user's own .Trash-$uid, private, with a path below the top.
    WriteFile(top + "/Sub dir/Disk.txt", "on the volume");
    const auto moved = moveToTrash(top + "/Sub dir/Disk.txt");
    ASSERT_TRUE(moved) << std::strerror(errno);
    EXPECT_EQ(moved->file, top + "/.Trash-" + uid + "/files/Disk.txt");
    EXPECT_EQ(ReadFile(moved->file), "on the volume");
    EXPECT_FALSE(Exists(top + "/Sub dir/Disk.txt"));
    // In a volume's own trash the path is relative to the top, so it stays right when the volume
    // is mounted elsewhere.
    ExpectInfo(moved->info, "Sub%20dir/Disk.txt");
    EXPECT_EQ(ModeOf(top + "/.Trash-" + uid) & 0777, 0700u);
    // The home trash must not hold an entry for the same file as well.
    EXPECT_FALSE(Exists(dir / "data/Trash/info/Disk.txt.trashinfo"));

    // A copy there is a link as well.
    WriteFile(top + "/Other.txt", "other");
    const auto copied = copyToTrash(top + "/Other.txt");
    ASSERT_TRUE(copied) << std::strerror(errno);
    EXPECT_EQ(copied->file, top + "/.Trash-" + uid + "/files/Other.txt");
    ExpectInfo(copied->info, "Other.txt");
    struct stat a {};
    struct stat b {};
    ASSERT_EQ(::stat((top + "/Other.txt").c_str(), &a), 0);
    ASSERT_EQ(::stat(copied->file.c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    removeFromTrash(*copied);
    EXPECT_FALSE(Exists(copied->file));
    EXPECT_FALSE(Exists(copied->info));

    // A shared .Trash with the sticky bit: the user's folder inside it.
    ASSERT_EQ(::mkdir((top + "/.Trash").c_str(), 0777), 0);
    // The mode given to mkdir is cut down by the umask; chmod sets the full 01777, sticky bit
    // included.
    ASSERT_EQ(::chmod((top + "/.Trash").c_str(), 01777), 0);
    WriteFile(top + "/Shared.txt", "shared");
    const auto shared = moveToTrash(top + "/Shared.txt");
    ASSERT_TRUE(shared) << std::strerror(errno);
    EXPECT_EQ(shared->file, top + "/.Trash/" + uid + "/files/Shared.txt");
    ExpectInfo(shared->info, "Shared.txt");

    // Without the sticky bit it is not used.
    ASSERT_EQ(::chmod((top + "/.Trash").c_str(), 0777), 0);
    WriteFile(top + "/Plain.txt", "plain");
    // The shared folder still holds the user's trash from the step before, yet with the sticky bit
    // gone the move goes back to the user's own folder at the top.
    const auto plain = moveToTrash(top + "/Plain.txt");
    ASSERT_TRUE(plain) << std::strerror(errno);
    EXPECT_EQ(plain->file, top + "/.Trash-" + uid + "/files/Plain.txt");
}

TEST(Trash, TopTrashThatCantBeUsedFallsBackToACopyInTheHomeTrash) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting an ext4 image takes root";
    TempDir dir;
    const DataHomeScope scope(dir / "data");
    LoopMount volume(dir);
    if (!volume.mounted())
        GTEST_SKIP() << "could not mount an ext4 image (no loop devices or no mount rights here)";
    const std::string top = RealPath(volume.point());
    const std::string uid = std::to_string(::geteuid());
    // Someone planted a link where the user's top trash would be.
    ::mkdir((dir / "elsewhere").c_str(), 0700);
    // With a link in that place and no shared .Trash on the fresh volume, neither trash at the top
    // can be used.
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (top + "/.Trash-" + uid).c_str()), 0);
    WriteFile(top + "/Disk.txt", "on the volume");
    // A mode unlike the usual default, so that a copy made without carrying the permissions over
    // would show.
    ASSERT_EQ(::chmod((top + "/Disk.txt").c_str(), 0640), 0);

    // A rename can't cross file systems, so this move has to copy the content to the home trash
    // and then delete the original.
    const auto moved = moveToTrash(top + "/Disk.txt");
    ASSERT_TRUE(moved) << std::strerror(errno);
    EXPECT_EQ(moved->file, dir / "data/Trash/files/Disk.txt");
    EXPECT_EQ(ReadFile(moved->file), "on the volume");
    EXPECT_EQ(ModeOf(moved->file) & 07777, 0640u);
    EXPECT_FALSE(Exists(top + "/Disk.txt"));
    // The home trash takes files from anywhere, so here the path is absolute, unlike the relative
    // one in a volume's trash.
    ExpectInfo(moved->info, top + "/Disk.txt");
    EXPECT_TRUE(Names(dir / "elsewhere").empty());

    WriteFile(top + "/Kept.txt", "kept");
    // The same fallback for a copy: the content arrives in the home trash and the original stays
    // on the volume. A hard link is impossible between the two file systems, so inodes are not
    // compared here.
    const auto copied = copyToTrash(top + "/Kept.txt");
    ASSERT_TRUE(copied) << std::strerror(errno);
    EXPECT_EQ(copied->file, dir / "data/Trash/files/Kept.txt");
    EXPECT_EQ(ReadFile(copied->file), "kept");
    EXPECT_EQ(ReadFile(top + "/Kept.txt"), "kept");
    EXPECT_TRUE(Names(dir / "elsewhere").empty());
}
