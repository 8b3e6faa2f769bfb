#include "core/io/FileImage.h"
#include "TestUtil.h"
#include "core/catalog/CatalogFormat.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vaultry;

namespace {

using test::kExample;
using test::kExampleTree;
using test::Walk;

// Whether the kernel grants this user a read lease on a file of its own here.
bool LeasesGranted(const std::string& folder) {
    const std::string path = folder + "probe";
    test::WriteFile(path, "x");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool granted = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    if (fd >= 0)
        ::close(fd);
    ::unlink(path.c_str());
    return granted;
}

// The resident bytes of the mapping that holds the address (smaps' Rss).
long ResidentKibAt(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long from = 0;
        unsigned long to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2) {
            const auto at = reinterpret_cast<unsigned long>(address);
            inside = at >= from && at < to;
        } else if (inside && line.rfind("Rss:", 0) == 0) {
            return std::atol(line.c_str() + 4);
        }
    }
    return -1;
}

} // namespace

// A catalog file written over while a tree read from it lives: the writer waits
// until the tree's image has copied the file's bytes, and the tree keeps its
// names, whichever way the file changes and also when the thread that read the
// tree has ended since.
TEST(FileImage, TreeKeepsItsNamesWhenItsFileIsWrittenOver) {
    test::TempDir dir;
    if (!LeasesGranted(dir.path()))
        GTEST_SKIP() << "the kernel grants no file leases here";
    const std::string path = dir / "c.txt";
    const struct {
        const char* what;
        bool readOnAnotherThread;
        void (*write)(const std::string& path);
    } cases[] = {
        {"written over in place", false,
         [](const std::string& p) { test::WriteFile(p, "Other\r\n\tnames\r\n"); }},
        {"cut to nothing", false,
         [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }},
        {"appended to", false,
         [](const std::string& p) {
             const int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, "more\r\n", 6), 6);
             ::close(fd);
         }},
        {"written over after the reading thread ended", true,
         [](const std::string& p) { test::WriteFile(p, std::string(200, 'z')); }},
        {"written over by another program", false,
         [](const std::string& p) {
             const pid_t child = ::fork();
             if (child == 0) {
                 const int fd = ::open(p.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                 _exit(fd >= 0 && ::write(fd, "other\n", 6) == 6 ? 0 : 1);
             }
             ASSERT_GT(child, 0);
             int status = -1;
             ASSERT_EQ(::waitpid(child, &status, 0), child);
             EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
             EXPECT_EQ(test::ReadFile(p), "other\n");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(path, kExample);
        CatalogTree tree;
        if (c.readOnAnotherThread)
            std::thread([&] { loadFromFile(tree, path); }).join();
        else
            loadFromFile(tree, path);
        ASSERT_NE(tree.nameImage(), nullptr);
        EXPECT_TRUE(tree.nameImage()->readsTheFile());
        c.write(path);
        EXPECT_FALSE(tree.nameImage()->readsTheFile());
        EXPECT_EQ(Walk(tree), kExampleTree);
    }
}

// A file someone has open for writing gives no lease: the tree's names are a
// copy from the start, and what the writer writes afterwards doesn't reach them.
TEST(FileImage, FileOpenForWritingIsCopied) {
    test::TempDir dir;
    const std::string path = dir / "c.txt";
    test::WriteFile(path, kExample);
    const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    CatalogTree tree;
    loadFromFile(tree, path);
    ASSERT_NE(tree.nameImage(), nullptr);
    EXPECT_FALSE(tree.nameImage()->readsTheFile());
    EXPECT_GT(tree.nameImage()->heldBytes(), 0u);
    ASSERT_EQ(::pwrite(writer, "XXXXX", 5, 0), 5);
    ::close(writer);
    EXPECT_EQ(Walk(tree), kExampleTree);
}

// The load lets the program's resident set go of the pages of a large catalog it
// has read (they stay in the page cache); names read later come back from there.
TEST(FileImage, PagesReadAreLetGo) {
    test::TempDir dir;
    if (!LeasesGranted(dir.path()))
        GTEST_SKIP() << "the kernel grants no file leases here";
    std::string text;
    for (int i = 0; text.size() < (size_t(24) << 20); ++i)
        text += (i % 7 == 0 ? "" : "\t") + std::string("entry-") + std::to_string(i) + "\r\n";
    test::WriteFile(dir / "big.txt", text);
    CatalogTree tree;
    loadFromFile(tree, dir / "big.txt");
    ASSERT_TRUE(tree.nameImage()->readsTheFile());
    const long resident = ResidentKibAt(tree.nameImage()->data());
    EXPECT_GE(resident, 0);
    EXPECT_LT(resident, 8 << 10);
    const int64_t lines = forEachCatalogLine(text, [](std::string_view) {});
    ASSERT_EQ(tree.count(), lines);
    NodeId node = 0;
    forEachCatalogLine(text, [&](std::string_view line) {
        ASSERT_EQ(tree.text(node++), line.substr(line.find_first_not_of('\t')));
    });
}

// A tree read from a file that is then changed (a node renamed, the tree sorted,
// a node added) takes its names along into memory of its own and lets the file
// go: each change sees the names as they were.
TEST(FileImage, ChangedTreeTakesItsNamesAlong) {
    test::TempDir dir;
    const std::string path = dir / "c.txt";
    const struct {
        const char* what;
        void (*change)(CatalogTree& tree);
        std::vector<std::string> tree;
    } cases[] = {
        {"renamed",
         [](CatalogTree& t) { t.setText(2, "c.mp3"); },
         {"0:Music", "1:Live", "2:c.mp3", "1:a.mp3", "0:readme.txt"}},
        {"sorted by name, last first",
         [](CatalogTree& t) {
             t.sortChildren([&t](NodeId a, NodeId b) { return t.text(b).compare(t.text(a)); });
         },
         {"0:readme.txt", "0:Music", "1:a.mp3", "1:Live", "2:b.mp3"}},
        {"added to",
         [](CatalogTree& t) { (void)t.addChild(1, "new"); },
         {"0:Music", "1:Live", "2:b.mp3", "2:new", "1:a.mp3", "0:readme.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(path, kExample);
        CatalogTree tree;
        loadFromFile(tree, path);
        c.change(tree);
        EXPECT_EQ(tree.nameImage(), nullptr);
        test::WriteFile(path, "gone\r\n");
        EXPECT_EQ(Walk(tree), c.tree);
    }
}

// Vaultry's own writes replace a catalog file by a new one (a save, the trash's
// move): they never open the file the image reads, so its lease holds, nothing
// waits for it, and the tree keeps reading the old file's pages.
TEST(FileImage, VaultrysOwnWritesLeaveTheLeaseAlone) {
    test::TempDir dir;
    if (!LeasesGranted(dir.path()))
        GTEST_SKIP() << "the kernel grants no file leases here";
    const std::string path = dir / "c.txt";
    const struct {
        const char* what;
        void (*write)(const CatalogTree& tree, const std::string& path);
    } cases[] = {
        {"another tree saved over it",
         [](const CatalogTree&, const std::string& p) {
             CatalogTree other;
             (void)other.addChild(kNoNode, "Other");
             saveToFile(other, p);
             EXPECT_EQ(test::ReadFile(p), "Other\r\n");
         }},
        {"the tree saved over its own file",
         [](const CatalogTree& tree, const std::string& p) {
             saveToFile(tree, p);
             EXPECT_EQ(test::ReadFile(p), kExample);
         }},
        {"moved away",
         [](const CatalogTree&, const std::string& p) {
             ASSERT_EQ(std::rename(p.c_str(), (p + ".old").c_str()), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(path, kExample);
        CatalogTree tree;
        loadFromFile(tree, path);
        ASSERT_TRUE(tree.nameImage()->readsTheFile());
        c.write(tree, path);
        EXPECT_TRUE(tree.nameImage()->readsTheFile());
        EXPECT_EQ(Walk(tree), kExampleTree);
    }
}

// A lease the kernel took away (the program was stopped for longer than the
// kernel waits), and the file cut meanwhile: reading the names gives no SIGBUS,
// the image says it is lost and the names read as empty.
TEST(FileImage, FileCutAfterTheLeaseWasTakenLeavesTheImageLost) {
    test::TempDir dir;
    if (!LeasesGranted(dir.path()))
        GTEST_SKIP() << "the kernel grants no file leases here";
    const std::string path = dir / "c.txt";
    test::WriteFile(path, kExample);
    CatalogTree tree;
    loadFromFile(tree, path);
    ASSERT_TRUE(tree.nameImage()->readsTheFile());
    tree.nameImage()->dropLeaseAsTheKernelWould();
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    EXPECT_EQ(Walk(tree), std::vector<std::string>({"0:", "1:", "2:", "1:", "0:"}));
    EXPECT_TRUE(tree.nameImage()->lost());
}
