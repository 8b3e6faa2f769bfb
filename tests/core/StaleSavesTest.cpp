// The temporary files that saves leave behind when they die (kill -9, a file size
// limit): removed at the next start and list fill when they are of Vaultry's own
// forms and no running save holds them; a running save's file and everything else
// stay.
#include "core/catalog/CatalogFolder.h"
#include "core/io/FileIo.h"
#include "core/settings/ProgramFolders.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace vaultry;

namespace {

// Gives the entry (not a link's target) a modification time an hour ago: written
// before this process started, as the file of a save that died is.
void Backdate(const std::string& path) {
    timespec times[2]{};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

enum class Kind { File, Folder, Link, Fifo, OtherUsersFile };

struct StaleCase {
    const char* name;
    Kind kind;
    bool old;     // written before this process started
    bool removed; // what the catalog list's clean-up does with it
};

} // namespace

// What the catalog folder's clean-up removes: this version's ".vaultry-XXXXXX" when
// no save holds it, and an earlier version's ".<name>.txt.XXXXXX" when it is also
// older than the process, regular files of this user; nothing else, whatever its
// name or age.
TEST(StaleSaves, CatalogFolderLosesOnlyDeadSavesOfItsOwnForms) {
    test::TempDir dir;
    test::WriteFile(dir / "elsewhere", "a file a link leads to");
    Backdate(dir / "elsewhere");
    const std::vector<StaleCase> cases = {
        {".vaultry-a1B2c3", Kind::File, true, true},
        {".vaultry-ZZZZZZ", Kind::File, true, true},
        {".Disk One.txt.Xy12Zq", Kind::File, true, true},
        {"..txt.Xy12Zq", Kind::File, true, true}, // of ".txt", the catalog with the empty name
        // Unlocked, so a dead save's however new: this version's saves lock their
        // file before it has a name.
        {".vaultry-q9w8e7", Kind::File, false, true},
        {".Disk.txt.Xy12Zq", Kind::File, false, false}, // an earlier version's: by its age
        {".vaultry-abc12", Kind::File, true, false},    // five characters
        {".vaultry-abc1234", Kind::File, true, false},  // seven
        {".vaultry-abc-12", Kind::File, true, false},
        {"vaultry-abc123", Kind::File, true, false},
        {".vaultry-abc123.txt", Kind::File, true, false},
        {".Disk.txt.Xy12Z", Kind::File, true, false},
        {".Disk.doc.Xy12Zq", Kind::File, true, false},
        {"..txt.Xy12Zq.txt", Kind::File, true, false},
        {".txt.Xy12Zq", Kind::File, true, false},
        {"Disk.txt", Kind::File, true, false},
        {".Disk.txt", Kind::File, true, false},
        {".Settings.ini.1234-5.tmp", Kind::File, true, false}, // not beside Settings.ini
        {".vaultry-folder", Kind::Folder, true, false},
        {".vaultry-linked", Kind::Link, true, false},
        {".vaultry-fifo00", Kind::Fifo, true, false},
        {".vaultry-theirs", Kind::OtherUsersFile, true, false},
    };
    for (const StaleCase& c : cases) {
        const std::string path = dir / c.name;
        switch (c.kind) {
        case Kind::File:
        case Kind::OtherUsersFile:
            test::WriteFile(path, "Music\r\n\tLive\r\n");
            break;
        case Kind::Folder:
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
            break;
        case Kind::Link:
            ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), path.c_str()), 0);
            break;
        case Kind::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            break;
        }
        if (c.kind == Kind::OtherUsersFile && ::chown(path.c_str(), 65534, 65534) != 0)
            ::unlink(path.c_str()); // only root can give a file away; the case then drops out
        if (c.old && test::Exists(path))
            Backdate(path);
    }

    EXPECT_EQ(removeStaleCatalogSaves(dir.path()), 5);
    for (const StaleCase& c : cases) {
        if (c.kind == Kind::OtherUsersFile && ::geteuid() != 0)
            continue;
        EXPECT_EQ(test::Exists(dir / c.name), !c.removed) << c.name;
    }
    EXPECT_EQ(test::ReadFile(dir / "elsewhere"), "a file a link leads to");
    EXPECT_EQ(removeStaleCatalogSaves(dir.path()), 0) << "nothing more to remove";
    EXPECT_EQ(removeStaleCatalogSaves(dir / "missing/"), 0);
}

// The program folder at start: the temporary files of Settings.ini's saves go,
// this version's and an earlier one's; a catalog's forms and other names stay.
TEST(StaleSaves, StartRemovesDeadSettingsSavesFromTheProgramFolder) {
    test::TempDir dir;
    const std::vector<std::pair<std::string, bool>> files = {
        {".vaultry-Ab3dE6", true},        {".Settings.ini.48213-1.tmp", true},
        {".Settings.ini.Ab3dE6", true},   {".Settings.ini.48213-.tmp", false},
        {".Settings.ini.x-1.tmp", false}, {".Other.ini.48213-1.tmp", false},
        {".Disk.txt.Ab3dE6", false},      {"Settings.ini", false},
    };
    for (const auto& [name, removed] : files) {
        test::WriteFile(dir / name, "[SETTINGS]\n");
        Backdate(dir / name);
    }
    initProgramFolders(dir / "vaultry");
    clearProgramFolders();
    for (const auto& [name, removed] : files)
        EXPECT_EQ(test::Exists(dir / name), !removed) << name;
    EXPECT_TRUE(test::Exists(dir / "Catalogs"));
}

// A save that runs holds its temporary file: another process's clean-up, which
// would take the file for a dead save's by its age (a long flush on a slow disk),
// leaves it alone, and the save completes.
TEST(StaleSaves, RunningSaveKeepsItsTemporaryFile) {
    test::TempDir dir;
    AtomicFile file;
    ASSERT_TRUE(file.open(dir / "Disk.txt", 0644));
    ASSERT_TRUE(file.write("Music\r\n"));
    Backdate(file.temporaryPath());
    EXPECT_EQ(removeStaleCatalogSaves(dir.path()), 0);
    ASSERT_TRUE(test::Exists(file.temporaryPath()));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(test::ReadFile(dir / "Disk.txt"), "Music\r\n");
}
