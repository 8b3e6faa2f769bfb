// Renaming and deleting catalog files: never outside the catalog folder, never
// over another file, never a read-only catalog deleted.
#include "core/catalog/CatalogFolder.h"

#include "TestUtil.h"
#include "core/settings/ProgramFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using namespace vaultry;

namespace {

// A program folder with Catalogs/ holding "Disk 1" and "Other", and beside it
// Outside.txt, which the name "../Outside" would reach.
struct CatalogFolderFixture {
    test::TempDir dir;
    CatalogFolderFixture() {
        initProgramFolders(dir / "vaultry");
        test::WriteFile(dir / "Outside.txt", "o\r\n");
        test::WriteFile(catalogPath("Disk 1"), "a\r\n");
        test::WriteFile(catalogPath("Other"), "b\r\n");
    }
};

} // namespace

TEST(CatalogFolder, Rename) {
    const struct {
        const char* to;
        bool renamed;     // the call succeeds
        const char* file; // the catalog afterwards (nullptr: only Disk 1 stays)
    } cases[] = {
        {"Disk 2", true, "Disk 2"},
        {"Disk 1", true, "Disk 1"},   // its own name: nothing changes
        {"DISK 1", true, "DISK 1"},   // letter case only, on a case-sensitive folder
        {"", true, ""},               // the file becomes ".txt"
        {"a?b", true, "a?b"},         // the file system takes it; only '/' is refused
        {"Other", false, nullptr},    // never replaces another catalog
        {"../Moved", false, nullptr}, // would leave the catalog folder
        {"sub/x", false, nullptr},    // a name holding '/'
        {"\xC3\xA9t\xC3\xA9", true, "\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& c : cases) {
        CatalogFolderFixture f;
        EXPECT_EQ(renameCatalogFile("Disk 1", c.to), c.renamed) << c.to;
        const std::string stays = c.file ? c.file : "Disk 1";
        EXPECT_EQ(test::ReadFile(catalogPath(stays)), "a\r\n") << c.to;
        if (stays != "Disk 1") {
            EXPECT_FALSE(test::Exists(catalogPath("Disk 1"))) << c.to;
        }
        EXPECT_EQ(test::ReadFile(catalogPath("Other")), "b\r\n") << c.to;
        EXPECT_FALSE(test::Exists(f.dir / "Moved.txt")) << c.to;
    }
}

TEST(CatalogFolder, RenameRefusesAMissingOrForeignSource) {
    CatalogFolderFixture f;
    EXPECT_FALSE(renameCatalogFile("Gone", "New"));
    EXPECT_FALSE(renameCatalogFile("../Outside", "Taken"));
    EXPECT_TRUE(test::Exists(f.dir / "Outside.txt"));
    EXPECT_FALSE(test::Exists(catalogPath("Taken")));
    EXPECT_FALSE(test::Exists(catalogPath("New")));
}

TEST(CatalogFolder, ReadOnlyCatalogIsRenamedButNotDeleted) {
    CatalogFolderFixture f;
    ASSERT_EQ(chmod(catalogPath("Disk 1").c_str(), 0444), 0);
    EXPECT_FALSE(deleteCatalogFile("Disk 1"));
    EXPECT_TRUE(test::Exists(catalogPath("Disk 1")));
    EXPECT_TRUE(renameCatalogFile("Disk 1", "Kept"));
    EXPECT_EQ(test::ReadFile(catalogPath("Kept")), "a\r\n");
    EXPECT_FALSE(deleteCatalogFile("Kept"));
}

TEST(CatalogFolder, Delete) {
    const struct {
        const char* name;
        bool deleted;
    } cases[] = {
        {"Disk 1", true},
        {"Gone", false},
        {"../Outside", false}, // outside the catalog folder
        {"", false},           // no ".txt" here
    };
    for (const auto& c : cases) {
        CatalogFolderFixture f;
        EXPECT_EQ(deleteCatalogFile(c.name), c.deleted) << c.name;
        EXPECT_EQ(test::Exists(catalogPath("Disk 1")), !c.deleted) << c.name;
        EXPECT_TRUE(test::Exists(catalogPath("Other"))) << c.name;
        EXPECT_TRUE(test::Exists(f.dir / "Outside.txt")) << c.name;
    }
}

TEST(CatalogFolder, FolderIsNoCatalogFile) {
    CatalogFolderFixture f;
    ASSERT_EQ(mkdir(catalogPath("Box").c_str(), 0755), 0);
    EXPECT_FALSE(catalogFileExists("Box"));
    EXPECT_FALSE(deleteCatalogFile("Box"));
    EXPECT_FALSE(renameCatalogFile("Disk 1", "Box"));
    EXPECT_TRUE(test::Exists(catalogPath("Disk 1")));
    EXPECT_TRUE(catalogFileExists("Disk 1"));
    EXPECT_FALSE(catalogFileExists("disk 1"));
    EXPECT_FALSE(catalogFileExists("../Outside"));
}

// The facts file goes with its catalog: Rename takes it along (and facts left at
// the new name by a catalog that is gone make way), Delete puts catalog and facts
// into the trash, where the file manager finds where they came from.
TEST(CatalogFolder, FactsFollowRenameAndDelete) {
    CatalogFolderFixture f;
    test::TempDir dataHome;
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string previousDataHome = previous ? previous : "";
    ::setenv("XDG_DATA_HOME", dataHome.path().c_str(), 1);
    test::WriteFile(catalogFactsPath("Disk 1"), "label: ONE\n");
    test::WriteFile(catalogFactsPath("New"), "label: ORPHAN\n");
    EXPECT_EQ(catalogFactsPath("Disk 1"), catalogFolder() + "Disk 1.vol");

    ASSERT_TRUE(renameCatalogFile("Disk 1", "New"));
    EXPECT_FALSE(test::Exists(catalogFactsPath("Disk 1")));
    EXPECT_EQ(test::ReadFile(catalogFactsPath("New")), "label: ONE\n");
    EXPECT_EQ(test::ReadFile(dataHome / "Trash/files/New.vol"), "label: ORPHAN\n");

    // A catalog without facts takes none over from an orphan either.
    test::WriteFile(catalogFactsPath("Renamed"), "label: ORPHAN 2\n");
    ASSERT_TRUE(renameCatalogFile("Other", "Renamed"));
    EXPECT_FALSE(test::Exists(catalogFactsPath("Renamed")));

    ASSERT_TRUE(deleteCatalogFile("New"));
    EXPECT_FALSE(test::Exists(catalogPath("New")));
    EXPECT_FALSE(test::Exists(catalogFactsPath("New")));
    EXPECT_EQ(test::ReadFile(dataHome / "Trash/files/New.txt"), "a\r\n");
    EXPECT_EQ(test::ReadFile(dataHome / "Trash/files/New.2.vol"), "label: ONE\n");
    EXPECT_NE(test::ReadFile(dataHome / "Trash/info/New.txt.trashinfo")
                  .find("Path=" + catalogPath("New")),
              std::string::npos);

    // Without a trash (no folder for it can be made) the catalog is removed as
    // before.
    ::setenv("XDG_DATA_HOME", "/proc/no-trash-here", 1);
    ASSERT_TRUE(deleteCatalogFile("Renamed"));
    EXPECT_FALSE(test::Exists(catalogPath("Renamed")));
    ::setenv("XDG_DATA_HOME", previousDataHome.c_str(), 1);
}
