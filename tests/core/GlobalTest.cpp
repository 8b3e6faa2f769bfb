/*
 * Checks the fixed message texts, the catalog name checks, the folder globals and the path of the
 * running program. InitMessages and InitGlobalFolders fill variables shared by the whole process,
 * so a test that reads them calls the matching one first, and the values stay set for the tests
 * after it. The folder tests work in a temporary folder and pass a program path inside it, so the
 * Catalogs folder is made there and not beside the test program.
 */
#include "app/Global.h"
#include "TestUtil.h"
#include "app/Errors.h"
#include "app/Tools.h"

#include <gtest/gtest.h>

using namespace vaultry;

TEST(Global, MessageTableHoldsTheFixedTexts) {
    InitMessages();
    EXPECT_EQ(MsgWrongCharacter, "Wrong character \\ / : ? \" < > |");
    // 16 characters of text with its blank, then eight signs with seven blanks between them: 16 +
    // 8 + 7 = 31. The escaped backslash and quotes count as one character each.
    EXPECT_EQ(MsgWrongCharacter.size(), 31u);
    EXPECT_EQ(MsgDeleteCatalogs, "Delete selected catalogs?");
    EXPECT_EQ(MsgRenameFailed, "Error renaming catalog.");
    EXPECT_EQ(MsgRenameTargetExists, "Error renaming catalog. Catalog file already exists.");
    EXPECT_EQ(MsgCatalogExists, "Catalog file already exists.");
    EXPECT_EQ(MsgCannotCreate, "Cannot create catalog.");
    EXPECT_EQ(MsgNoCatalogAdded, "Operation aborted, no catalog added.");
    EXPECT_EQ(MsgTotalEntries, "Total files and folders: ");
    EXPECT_EQ(MsgCatalogCount, "Catalogs: ");
    EXPECT_EQ(MsgPreparing, "Preparing... Press ESC to abort");
    EXPECT_EQ(MsgPressEsc, "Press ESC to abort");
    EXPECT_EQ(MsgFinishing, "Finishing...");
    EXPECT_EQ(MsgFilesAndFolders, "files and folders");
    EXPECT_EQ(MsgItemsFound, "items found");
}

TEST(Global, CatalogNameCheckRefusesTheNineCharacters) {
    // The check looks at single characters only: an empty name, blanks at either end and bytes
    // outside ASCII pass.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},      {"abc", true},    {"a.b", true},
        {"a b", true},   {" lead ", true}, {"a*b", false},
        {"a\"b", false}, {"a<b", false},   {"a>b", false},
        {"a|b", false},  {"C:", false},    {"a\\b", false},
        {"a/b", false},  {"a?b", false},   {"\xc3\xa9t\xc3\xa9", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidCatalogName(c.text), c.valid) << c.text;
}

TEST(Global, FoldersComeFromTheProgramFileAndCatalogsIsCreated) {
    test::TempDir dir;
    // No file named prog is ever made; only the folder part of the path matters.
    InitGlobalFolders(dir / "prog");
    EXPECT_EQ(ProgramFolder, dir.path());
    EXPECT_EQ(CatalogFolder, dir.path() + "Catalogs/");
    struct stat st {};
    ASSERT_EQ(stat((dir / "Catalogs").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(CatalogPath("Disk 1"), dir.path() + "Catalogs/Disk 1.txt");

    // An existing folder is left alone, its catalogs untouched.
    test::WriteFile(CatalogPath("Disk 1"), "a\r\n");
    InitGlobalFolders(dir / "prog");
    EXPECT_EQ(test::ReadFile(CatalogPath("Disk 1")), "a\r\n");

    EXPECT_EQ(FolderOf("/prog"), "/");
    EXPECT_EQ(FolderOf("prog"), "");
}

TEST(Global, CatalogFolderThatCannotBeCreatedIsSilent) {
    test::TempDir dir;
    test::WriteFile(dir / "Catalogs", "a file where the folder should be");
    // A plain file holds the name, so no folder can be made, yet CatalogFolder is still set.
    InitGlobalFolders(dir / "prog"); // must not throw
    EXPECT_EQ(CatalogFolder, dir.path() + "Catalogs/");
}

TEST(Global, CatalogNamesStayInTheCatalogFolder) {
    EXPECT_TRUE(CatalogNameStaysInFolder("Disk 1"));
    EXPECT_TRUE(CatalogNameStaysInFolder("..")); // "...txt" is a plain file name
    EXPECT_FALSE(CatalogNameStaysInFolder("../x"));
    EXPECT_FALSE(CatalogNameStaysInFolder("a/b"));
    // The length 3 keeps the NUL and the b; without it the string would end after the a.
    EXPECT_FALSE(CatalogNameStaysInFolder(std::string("a\0b", 3)));
}

TEST(Global, ExecutablePathIsTheRunningProgram) {
    const std::string exe = ExecutablePath();
    struct stat mine {
    }, self{};
    ASSERT_EQ(stat(exe.c_str(), &mine), 0) << exe;
    // Comparing inodes works whatever spelling of the path is returned.
    ASSERT_EQ(stat("/proc/self/exe", &self), 0);
    EXPECT_EQ(mine.st_ino, self.st_ino);
    EXPECT_EQ(exe.front(), '/');
    EXPECT_EQ(FormatMessage("Cannot open file %s", "/x y"), "Cannot open file /x y");
}
