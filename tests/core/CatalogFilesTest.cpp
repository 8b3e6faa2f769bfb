// Renaming and deleting catalog files: never outside the catalog folder, never
// over another file, never a read-only catalog deleted.
#include "catalog/CatalogFiles.h"

#include "TestUtil.h"
#include "app/Global.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vaultry;

namespace {

// A program folder with Catalogs/ holding "Disk 1" and "Other", and beside it
// Outside.txt, which the name "../Outside" would reach.
struct CatalogFolderFixture {
    test::TempDir dir;
    CatalogFolderFixture() {
        InitGlobalFolders(dir / "vaultry");
        test::WriteFile(dir / "Outside.txt", "o\r\n");
        test::WriteFile(CatalogPath("Disk 1"), "a\r\n");
        test::WriteFile(CatalogPath("Other"), "b\r\n");
    }
};

} // namespace

TEST(CatalogFiles, Rename) {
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
        EXPECT_EQ(RenameCatalogFile("Disk 1", c.to), c.renamed) << c.to;
        const std::string stays = c.file ? c.file : "Disk 1";
        EXPECT_EQ(test::ReadFile(CatalogPath(stays)), "a\r\n") << c.to;
        if (stays != "Disk 1") {
            EXPECT_FALSE(test::Exists(CatalogPath("Disk 1"))) << c.to;
        }
        EXPECT_EQ(test::ReadFile(CatalogPath("Other")), "b\r\n") << c.to;
        EXPECT_FALSE(test::Exists(f.dir / "Moved.txt")) << c.to;
    }
}

TEST(CatalogFiles, RenameRefusesAMissingOrForeignSource) {
    CatalogFolderFixture f;
    EXPECT_FALSE(RenameCatalogFile("Gone", "New"));
    EXPECT_FALSE(RenameCatalogFile("../Outside", "Taken"));
    EXPECT_TRUE(test::Exists(f.dir / "Outside.txt"));
    EXPECT_FALSE(test::Exists(CatalogPath("Taken")));
    EXPECT_FALSE(test::Exists(CatalogPath("New")));
}

TEST(CatalogFiles, ReadOnlyCatalogIsRenamedButNotDeleted) {
    CatalogFolderFixture f;
    ASSERT_EQ(chmod(CatalogPath("Disk 1").c_str(), 0444), 0);
    EXPECT_FALSE(DeleteCatalogFile("Disk 1"));
    EXPECT_TRUE(test::Exists(CatalogPath("Disk 1")));
    EXPECT_TRUE(RenameCatalogFile("Disk 1", "Kept"));
    EXPECT_EQ(test::ReadFile(CatalogPath("Kept")), "a\r\n");
    EXPECT_FALSE(DeleteCatalogFile("Kept"));
}

TEST(CatalogFiles, Delete) {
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
        EXPECT_EQ(DeleteCatalogFile(c.name), c.deleted) << c.name;
        EXPECT_EQ(test::Exists(CatalogPath("Disk 1")), !c.deleted) << c.name;
        EXPECT_TRUE(test::Exists(CatalogPath("Other"))) << c.name;
        EXPECT_TRUE(test::Exists(f.dir / "Outside.txt")) << c.name;
    }
}

TEST(CatalogFiles, FolderIsNoCatalogFile) {
    CatalogFolderFixture f;
    ASSERT_EQ(mkdir(CatalogPath("Box").c_str(), 0755), 0);
    EXPECT_FALSE(CatalogFileExists("Box"));
    EXPECT_FALSE(DeleteCatalogFile("Box"));
    EXPECT_FALSE(RenameCatalogFile("Disk 1", "Box"));
    EXPECT_TRUE(test::Exists(CatalogPath("Disk 1")));
    EXPECT_TRUE(CatalogFileExists("Disk 1"));
    EXPECT_FALSE(CatalogFileExists("disk 1"));
    EXPECT_FALSE(CatalogFileExists("../Outside"));
}
