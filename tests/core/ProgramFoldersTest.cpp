/*
 * Pins where the program keeps its files: beside the program file when that folder is a writable
 * one outside /usr, otherwise in the user's XDG data and config folders. The folder functions
 * answer from state of the whole process, so a test first names a program file to
 * initProgramFolders and then asks for the paths; some tests clear that state again at their end.
 * The expected paths are built from temporary folders whose path() ends in a slash. Fixed message
 * texts, the rules for catalog names and the path of the running executable are checked alongside.
 */
#include "core/settings/ProgramFolders.h"
#include "TestUtil.h"
#include "core/Errors.h"
#include "core/catalog/CatalogFolder.h"
#include "core/catalog/CatalogName.h"
#include "core/settings/Messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace vaultry;

TEST(ProgramFolders, MessageTableHoldsTheFixedTexts) {
    EXPECT_STREQ(kMsgWrongCharacter, "Wrong character \\ / : ? \" < > |");
    // The prefix with its trailing space is 16 characters; eight symbols with seven spaces between
    // them add 15, which makes 31. The escaped backslash and quote count as one each.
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

// Only the characters are judged here: an empty name, spaces at either end and UTF-8 bytes above
// 0x7F all pass.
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
    // The argument is the path of the program file, which need not exist: its folder is what
    // counts, and "prog" is never created.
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

    // The slash stays part of the folder, so a file name can be appended directly; a name without
    // a slash has an empty folder.
    EXPECT_EQ(folderOf("/prog"), "/");
    EXPECT_EQ(folderOf("prog"), "");
}

// A regular file holds the name Catalogs, so the folder can't be made. Start-up carries on
// regardless, and the path is reported as if the folder were there.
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
    // The length is passed because a plain literal would end at the NUL and test just "a". A name
    // with a NUL inside would be cut short there by system calls taking C strings.
    EXPECT_FALSE(catalogNameStaysInFolder(std::string("a\0b", 3)));
}

TEST(ProgramFolders, ExecutablePathIsTheRunningProgram) {
    const std::string exe = executablePath();
    struct stat mine {
    }, self{};
    ASSERT_EQ(stat(exe.c_str(), &mine), 0) << exe;
    // stat follows the /proc link, so this is the inode of the program itself and not of the link;
    // equal inodes show that executablePath names the same file.
    ASSERT_EQ(stat("/proc/self/exe", &self), 0);
    EXPECT_EQ(mine.st_ino, self.st_ino);
    EXPECT_EQ(exe.front(), '/');
    EXPECT_EQ(formatMessage("Cannot open file %s", "/x y"), "Cannot open file /x y");
}

namespace {

// Sets an environment variable for the life of the object (unset when value is
// null), then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // The old value is copied before setenv or unsetenv runs, as either may invalidate the
        // pointer getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        // Null and "" differ: null removes the variable, "" leaves it set but empty. The XDG test
        // below needs both.
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    // A copy would put the old value back a second time, possibly while another object still
    // relies on its own setting.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    // Empty when the variable was not set before, in which case the destructor unsets it; a
    // variable that was set to "" gets "" back.
    std::optional<std::string> m_old;
};

} // namespace

TEST(ProgramFolders, PortableHomeIsAWritableFolderOutsideUsr) {
    test::TempDir writable;
    test::TempDir readOnly;
    ASSERT_EQ(::chmod(readOnly.path().c_str(), 0555), 0);
    EXPECT_TRUE(isPortableHome(writable.path()));
    EXPECT_FALSE(isPortableHome("/usr/lib/vaultry/"));
    EXPECT_FALSE(isPortableHome("/usr/local/lib/vaultry/"));
    // A folder that doesn't exist is no portable home, even where its parent is writable.
    EXPECT_FALSE(isPortableHome(writable.path() + "missing/"));
    EXPECT_FALSE(isPortableHome(""));
    // Root writes into a folder without write bits all the same: such a folder is
    // a portable home to root (.ci/run runs the suite as a user too).
    EXPECT_EQ(isPortableHome(readOnly.path()), ::geteuid() == 0);
    ::chmod(readOnly.path().c_str(), 0755);
}

TEST(ProgramFolders, InstalledVaultryKeepsCatalogsAndSettingsInTheXdgFolders) {
    test::TempDir dir;
    // Both variables must be set before initProgramFolders, which creates folders under them;
    // otherwise the test would write into the real user's folders.
    const ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
    const ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    setProgramFile("/usr/lib/vaultry/vaultry");
    initProgramFolders(programFile());
    EXPECT_EQ(programFolder(), "/usr/lib/vaultry/");
    EXPECT_EQ(catalogFolder(), dir.path() + "data/vaultry/Catalogs/");
    EXPECT_EQ(settingsFilePath(), dir.path() + "config/vaultry/Settings.ini");
    // Installed, the user's files go with the catalogs; in the portable case below they go to the
    // program's own folder instead.
    EXPECT_EQ(userFilesFolder(), catalogFolder());
    struct stat st {};
    EXPECT_EQ(stat(catalogFolder().c_str(), &st), 0);
    // The settings folder exists already although no setting has been written: initProgramFolders
    // made it.
    EXPECT_EQ(stat((dir / "config/vaultry").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // A portable home keeps everything beside the program, as ever.
    setProgramFile(dir / "prog");
    initProgramFolders(programFile());
    EXPECT_EQ(catalogFolder(), dir.path() + "Catalogs/");
    EXPECT_EQ(settingsFilePath(), dir.path() + "Settings.ini");
    EXPECT_EQ(userFilesFolder(), dir.path());
    // The program file and folders outlive the test, so they are reset here; left alone, they
    // would point later tests into a deleted temporary folder.
    setProgramFile("");
    clearProgramFolders();
}

// Unset, empty and relative values all fall back to the folders under HOME. An absolute value is
// used with vaultry/ appended, and a slash at its end is not doubled: "/x/y" and "/x/y/" both give
// "/x/y/vaultry/".
TEST(ProgramFolders, XdgFoldersDefaultToTheHomeFolder) {
    test::TempDir home;
    const ScopedEnv homeVar("HOME", home.path().c_str());
    const struct {
        const char* value; // of XDG_DATA_HOME and XDG_CONFIG_HOME
        std::string data, config;
    } cases[] = {
        {nullptr, home.path() + ".local/share/vaultry/", home.path() + ".config/vaultry/"},
        {"", home.path() + ".local/share/vaultry/", home.path() + ".config/vaultry/"},
        {"relative/path", home.path() + ".local/share/vaultry/", home.path() + ".config/vaultry/"},
        {"/x/y", "/x/y/vaultry/", "/x/y/vaultry/"},
        {"/x/y/", "/x/y/vaultry/", "/x/y/vaultry/"},
    };
    for (const auto& c : cases) {
        // Scoped to one pass of the loop, so each case starts from the environment as it was
        // before the test.
        const ScopedEnv data("XDG_DATA_HOME", c.value);
        const ScopedEnv config("XDG_CONFIG_HOME", c.value);
        EXPECT_EQ(userDataFolder(), c.data) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(userConfigFolder(), c.config) << (c.value ? c.value : "(unset)");
    }
}

// The steps follow the order of preference: with neither file present the path beside the program
// is returned, then the installed copy is found, and finally a copy beside the program wins over
// the installed one.
TEST(ProgramFolders, FunctionsDocumentBesideTheProgramElseInTheInstalledDataFolder) {
    test::TempDir prefix;
    // mkdir makes one level at a time, so each parent comes before its child.
    ASSERT_EQ(::mkdir((prefix / "lib").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((prefix / "lib/vaultry").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((prefix / "share").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((prefix / "share/vaultry").c_str(), 0755), 0);
    initProgramFolders(prefix / "lib/vaultry/vaultry");
    const std::string beside = prefix / "lib/vaultry/Functions.rtf";
    const std::string installed = prefix / "share/vaultry/Functions.rtf";
    EXPECT_EQ(functionsDocumentPath(), beside); // neither: the one beside, missing
    test::WriteFile(installed, "{\\rtf1 installed}");
    EXPECT_EQ(functionsDocumentPath(), installed);
    test::WriteFile(beside, "{\\rtf1 beside}");
    EXPECT_EQ(functionsDocumentPath(), beside);
    clearProgramFolders();
}
