/*
 * Builds small temporary folders and checks which names listCatalogFiles adds to a vector for a
 * given folder and pattern. The helper List starts from an empty vector and sorts what comes back,
 * so the expectations do not rest on the order in which the folder is read. The last test calls
 * the function directly, because it is about what the vector held before the call.
 */
#include "TestUtil.h"
#include "core/catalog/CatalogFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

using namespace vaultry;
using vaultry::test::TempDir;
using vaultry::test::WriteFile;

namespace {

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<std::string> List(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    listCatalogFiles(folder, pattern, names);
    return Sorted(std::move(names));
}

} // namespace

TEST(CatalogListing, ListsMatchingFilesOnly) {
    TempDir dir;
    for (const char* name : {"Beta.txt", "alpha.txt", "abC.txt", "a.txt.b.txt", ".hidden.txt",
                             "ro.txt", "B.TXT", "notes.md", "txt", "[x]y.txt", "caf\xE9.txt"})
        WriteFile(dir / name, "x\r\n");
    chmod((dir / "ro.txt").c_str(), 0444);
    // The name fits "*.txt", so only a check of the entry's type can keep this folder out of the
    // list.
    mkdir((dir / "x.txt").c_str(), 0755);
    mkdir((dir / "folder").c_str(), 0755);
    symlink((dir / "folder").c_str(), (dir / "dirlink.txt").c_str());
    symlink((dir / "Beta.txt").c_str(), (dir / "filelink.txt").c_str());
    // The target of this link does not exist, so following it can't tell what kind of entry it is.
    // The table expects the name to be listed all the same.
    symlink((dir / "missing").c_str(), (dir / "dangling.txt").c_str());

    const struct {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        // Folders (and links to them) are never listed; hidden, read-only and
        // non-UTF-8 names are; the extension must be exactly ".txt".
        {"*.txt",
         {".hidden.txt", "Beta.txt", "[x]y.txt", "a.txt.b.txt", "abC.txt", "alpha.txt",
          "caf\xE9.txt", "dangling.txt", "filelink.txt", "ro.txt"}},
        // The filter part ignores letter case.
        {"ab*.txt", {"abC.txt"}},
        {"AB*.txt", {"abC.txt"}},
        {"a?C*.txt", {"abC.txt"}},
        // Brackets stand for themselves; only '*' and '?' are wildcards.
        {"[x]*.txt", {"[x]y.txt"}},
        {"x*.txt", {}},
        // A filter holding '/' matches nothing, not even through a sub-folder.
        {"x.txt/*.txt", {}},
        {"/*.txt", {}},
        {"zzz*.txt", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(List(dir.path(), c.pattern), Sorted(c.names)) << c.pattern;
}

TEST(CatalogListing, MissingFolderListsNothing) {
    TempDir dir;
    EXPECT_TRUE(List(dir / "absent/", "*.txt").empty());
    // The second half names a regular file as if it were a folder, which must give an empty list
    // just as an absent folder does.
    WriteFile(dir / "file", "");
    EXPECT_TRUE(List(dir / "file/", "*.txt").empty());
}

TEST(CatalogListing, AppendsToWhatTheListHolds) {
    TempDir dir;
    WriteFile(dir / "one.txt", "");
    std::vector<std::string> names{"kept"};
    listCatalogFiles(dir.path(), "*.txt", names);
    // Compared unsorted: "kept" in front shows that new names go to the end.
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "one.txt"}));
}
