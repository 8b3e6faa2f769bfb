#include "core/settings/ProgramFolders.h"
#include "TestUtil.h"
#include "core/Errors.h"
#include "core/catalog/CatalogFolder.h"
#include "core/catalog/CatalogName.h"
#include "core/settings/Messages.h"

#include <gtest/gtest.h>

using namespace vaultry;

TEST(ProgramFolders, MessageTableHoldsTheFixedTexts) {
    EXPECT_STREQ(kMsgWrongCharacter, "Wrong character \\ / : ? \" < > |");
    EXPECT_EQ(std::string(kMsgWrongCharacter).size(), 31u);
    EXPECT_STREQ(kMsgDeleteCatalogs, "Delete selected catalogs?");
    EXPECT_STREQ(kMsgRenameFailed, "Error renaming catalog.");
    EXPECT_STREQ(kMsgRenameTargetExists, "Error renaming catalog. Catalog file already exists.");
    EXPECT_STREQ(kMsgCatalogExists, "Catalog file already exists.");
    EXPECT_STREQ(kMsgCannotCreate, "Cannot create catalog.");
    EXPECT_STREQ(kMsgNoCatalogAdded, "Operation aborted, no catalog added.");
    EXPECT_STREQ(kMsgTotalEntries, "Total files and folders: ");
    EXPECT_STREQ(kMsgCatalogCount, "Catalogs: ");
    EXPECT_STREQ(kMsgPreparing, "Preparing... Press ESC to abort");
    EXPECT_STREQ(kMsgPressEsc, "Press ESC to abort");
    EXPECT_STREQ(kMsgFinishing, "Finishing...");
    EXPECT_STREQ(kMsgFilesAndFolders, "files and folders");
    EXPECT_STREQ(kMsgItemsFound, "items found");
}

TEST(ProgramFolders, CatalogNameCheckRefusesTheNineCharacters) {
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
        EXPECT_EQ(isValidCatalogName(c.text), c.valid) << c.text;
}

TEST(ProgramFolders, FoldersComeFromTheProgramFileAndCatalogsIsCreated) {
    test::TempDir dir;
    initProgramFolders(dir / "prog");
    EXPECT_EQ(programFolder(), dir.path());
    EXPECT_EQ(catalogFolder(), dir.path() + "Catalogs/");
    struct stat st {};
    ASSERT_EQ(stat((dir / "Catalogs").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(catalogPath("Disk 1"), dir.path() + "Catalogs/Disk 1.txt");

    // An existing folder is left alone, its catalogs untouched.
    test::WriteFile(catalogPath("Disk 1"), "a\r\n");
    initProgramFolders(dir / "prog");
    EXPECT_EQ(test::ReadFile(catalogPath("Disk 1")), "a\r\n");

    EXPECT_EQ(folderOf("/prog"), "/");
    EXPECT_EQ(folderOf("prog"), "");
}

TEST(ProgramFolders, CatalogFolderThatCannotBeCreatedIsSilent) {
    test::TempDir dir;
    test::WriteFile(dir / "Catalogs", "a file where the folder should be");
    initProgramFolders(dir / "prog"); // must not throw
    EXPECT_EQ(catalogFolder(), dir.path() + "Catalogs/");
}

TEST(ProgramFolders, CatalogNamesStayInTheCatalogFolder) {
    EXPECT_TRUE(catalogNameStaysInFolder("Disk 1"));
    EXPECT_TRUE(catalogNameStaysInFolder("..")); // "...txt" is a plain file name
    EXPECT_FALSE(catalogNameStaysInFolder("../x"));
    EXPECT_FALSE(catalogNameStaysInFolder("a/b"));
    EXPECT_FALSE(catalogNameStaysInFolder(std::string("a\0b", 3)));
}

TEST(ProgramFolders, ExecutablePathIsTheRunningProgram) {
    const std::string exe = executablePath();
    struct stat mine {
    }, self{};
    ASSERT_EQ(stat(exe.c_str(), &mine), 0) << exe;
    ASSERT_EQ(stat("/proc/self/exe", &self), 0);
    EXPECT_EQ(mine.st_ino, self.st_ino);
    EXPECT_EQ(exe.front(), '/');
    EXPECT_EQ(formatMessage("Cannot open file %s", "/x y"), "Cannot open file /x y");
}
