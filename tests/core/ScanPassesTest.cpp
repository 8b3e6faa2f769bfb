#include "core/scan/ScanPasses.h"
#include "TestUtil.h"
#include "core/Errors.h"
#include "core/catalog/CatalogFormat.h"
#include "core/settings/ProgramFolders.h"
#include "core/text/Collator.h"

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace vaultry;

namespace {

void MakeDir(const std::string& path) {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

std::vector<std::string> Walk(const CatalogTree& tree) {
    std::vector<std::string> out;
    for (NodeId n = tree.firstNode(); n != kNoNode; n = tree.next(n))
        out.push_back(std::to_string(tree.level(n)) + ":" + std::string(tree.text(n)) +
                      (tree.isFolder(n) ? "/" : ""));
    return out;
}

// What the last count pass of ScanSorted counted.
int32_t g_counted = 0;

// Count pass (sorting each folder as it reads it) and tree pass, as the program
// runs them; without the record, the tree pass reads the folders itself and the
// whole tree is sorted afterwards.
std::vector<std::string> ScanSorted(const std::string& root, CatalogTree& tree,
                                    bool useRecord = true) {
    static const Collator collator("");
    ScanRecord record;
    ScanOptions options;
    options.poll = [] {};
    options.collator = &collator;
    g_counted = countEntries(root, options, &record);
    addFolderToTree(tree, root, kNoNode, useRecord ? &record : nullptr);
    if (!useRecord)
        sortCatalogTree(tree, collator);
    return Walk(tree);
}

} // namespace

TEST(ScanPasses, DotNamesAndHiddenFoldersAreSkipped) {
    test::TempDir dir;
    for (const char* f : {"one", "two", "three", ".hidden"})
        test::WriteFile(dir / f, "");
    MakeDir(dir / ".git");
    test::WriteFile(dir / ".git/config", "");
    MakeDir(dir / "Data");
    MakeDir(dir / "Data/.cache");
    test::WriteFile(dir / "Data/.cache/blob", "");
    test::WriteFile(dir / "Data/readonly", "");
    chmod((dir / "Data/readonly").c_str(), 0444);

    CatalogTree tree;
    EXPECT_EQ(ScanSorted(dir.path(), tree),
              (std::vector<std::string>{"0:Data/", "1:readonly", "0:one", "0:three", "0:two"}));
    EXPECT_EQ(g_counted, 5);
}

TEST(ScanPasses, FoldersFirstThenNamesIgnoringCase) {
    test::TempDir dir;
    for (const char* f : {"b.txt", "a.doc", "Banana", "apple"})
        test::WriteFile(dir / f, "");
    for (const char* d : {"A", "C", "C/inner"})
        MakeDir(dir / d);
    for (const char* f : {"C/inner/z", "C/inner/Y", "C/x"})
        test::WriteFile(dir / f, "");
    CatalogTree tree;
    EXPECT_EQ(ScanSorted(dir.path(), tree),
              (std::vector<std::string>{"0:A/", "0:C/", "1:inner/", "2:Y", "2:z", "1:x", "0:a.doc",
                                        "0:apple", "0:b.txt", "0:Banana"}));
}

TEST(ScanPasses, NamesAreTrimmedAndControlBytesStoredAsQuestionMarks) {
    test::TempDir dir;
    MakeDir(dir / " Lead");
    test::WriteFile(dir / " Lead/inside", "");
    test::WriteFile(dir / "tab\there", "");
    test::WriteFile(dir / "line\nfeed ", "");
    test::WriteFile(dir / "\xff\xfe-latin1-\xe9", "");
    CatalogTree tree;
    const auto walk = ScanSorted(dir.path(), tree);
    EXPECT_EQ(walk, (std::vector<std::string>{"0:Lead/", "1:inside", "0:line?feed", "0:tab?here",
                                              "0:\xff\xfe-latin1-\xe9"}));

    // The catalog stays one line per entry, and the odd bytes survive a round trip.
    saveToFile(tree, dir / "out.cat");
    CatalogTree back;
    loadFromFile(back, dir / "out.cat");
    EXPECT_EQ(back.count(), tree.count());
    EXPECT_EQ(back.text(4), "\xff\xfe-latin1-\xe9");
}

TEST(ScanPasses, SymlinksAreFilesAndNeverFollowed) {
    test::TempDir dir;
    MakeDir(dir / "loop");
    ASSERT_EQ(symlink("..", (dir / "loop/up").c_str()), 0);
    ASSERT_EQ(symlink("/usr", (dir / "usr-link").c_str()), 0);
    CatalogTree tree;
    EXPECT_EQ(ScanSorted(dir.path(), tree),
              (std::vector<std::string>{"0:loop/", "1:up", "0:usr-link"}));
}

TEST(ScanPasses, PathsLongerThanPathMaxAreScanned) {
    test::TempDir dir;
    const std::string name(200, 'n');
    int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < 30; ++level) { // 30 * 201 bytes > PATH_MAX
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = sub;
    }
    close(openat(fd, "deep.txt", O_CREAT | O_WRONLY, 0644));
    close(fd);

    CatalogTree tree;
    const auto walk = ScanSorted(dir.path(), tree);
    ASSERT_EQ(walk.size(), 31u);
    EXPECT_EQ(walk.back(), "30:deep.txt");
    EXPECT_EQ(g_counted, 31);
}

TEST(ScanPasses, ReplayingTheCountRecordEqualsReadingTheFolders) {
    test::TempDir dir;
    MakeDir(dir / "wide");
    for (int i = 0; i < 20000; ++i)
        close(open((dir / ("wide/f" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY, 0644));
    MakeDir(dir / "x");
    MakeDir(dir / "x/y");
    test::WriteFile(dir / "x/y/z", "");

    CatalogTree replayed, read;
    const auto a = ScanSorted(dir.path(), replayed, true);
    const auto b = ScanSorted(dir.path(), read, false);
    EXPECT_EQ(a, b);
    EXPECT_EQ(replayed.count(), 20004);
    EXPECT_EQ(g_counted, 20004);
    // Sorted by the locale: f0, f1, f10, f100, ...
    EXPECT_EQ(a[1], "1:f0");
    EXPECT_EQ(a[2], "1:f1");
    EXPECT_EQ(a[3], "1:f10");
}

TEST(ScanPasses, EscInTheCountPassClosesEveryFolder) {
    test::TempDir dir;
    for (const char* d : {"a", "a/b", "a/b/c", "d"})
        MakeDir(dir / d);
    test::WriteFile(dir / "a/b/c/f", "");
    const int fdsBefore = test::OpenFds();
    int polls = 0;
    EXPECT_THROW((void)countEntries(dir.path(),
                                    [&] {
                                        if (++polls == 4)
                                            throw OperationAborted();
                                    }),
                 OperationAborted);
    EXPECT_EQ(polls, 4); // root, a, a/b, then a/b/c saw Esc
    EXPECT_EQ(test::OpenFds(), fdsBefore);
}

TEST(ScanPasses, EscInTheTreePassKeepsTheNodesAddedBefore) {
    test::TempDir dir;
    for (const char* d : {"a", "b"})
        MakeDir(dir / d);
    for (const char* f : {"a/1", "a/2", "b/3"})
        test::WriteFile(dir / f, "");
    CatalogTree tree;
    int added = 0;
    tree.setAdditionHook([&](NodeId) {
        if (++added == 4)
            throw OperationAborted();
    });
    ScanRecord record;
    EXPECT_EQ(countEntries(
                  dir.path(), [] {}, &record),
              5);
    EXPECT_THROW(addFolderToTree(tree, dir.path(), kNoNode, &record), OperationAborted);
    EXPECT_EQ(tree.count(), 3);
    EXPECT_EQ(tree.updateDepth(), 0);
}

TEST(ScanPasses, EmptyOrUnreadableRootCountsNothing) {
    test::TempDir dir;
    MakeDir(dir / "empty");
    test::WriteFile(dir / "empty/.only-hidden", "");
    for (const std::string& root : {dir / "empty", dir / "missing"}) {
        EXPECT_EQ(countEntries(root, [] {}), 0) << root;
    }
}

TEST(ScanPasses, UnreadableFolderBecomesAFolderWithoutChildren) {
    if (geteuid() == 0)
        GTEST_SKIP() << "runs as root, and root reads every folder (.ci/run runs the tests "
                        "again as an unprivileged user)";
    test::TempDir dir;
    MakeDir(dir / "locked");
    test::WriteFile(dir / "locked/secret", "");
    chmod((dir / "locked").c_str(), 0);
    CatalogTree tree;
    EXPECT_EQ(ScanSorted(dir.path(), tree), std::vector<std::string>{"0:locked/"});
}

TEST(ScanPasses, AnotherFileSystemIsRecordedWithoutChildren) {
    // /dev/pts is its own file system inside /dev on Linux machines.
    struct stat dev {
    }, pts{};
    if (stat("/dev", &dev) != 0 || stat("/dev/pts", &pts) != 0 || dev.st_dev == pts.st_dev)
        GTEST_SKIP() << "no separate /dev/pts here";
    CatalogTree tree;
    ScanSorted("/dev", tree);
    bool found = false;
    for (NodeId n = 0; n < NodeId(tree.count()); ++n)
        if (tree.level(n) == 0 && tree.text(n) == "pts") {
            found = true;
            EXPECT_TRUE(tree.isFolder(n));
            EXPECT_EQ(tree.childCount(n), 0u);
        }
    EXPECT_TRUE(found);
}

// The count pass puts each folder in catalog order as it reads it; the tree it
// gives must be the very tree that the sort of an unsorted tree pass gives, in
// every locale: names of ASCII only (short keys), folders mixing in other names
// (the collator's keys), names the collation finds equal, names that trim to the
// same text, and folders whose texts are equal but whose children differ.
TEST(ScanPasses, OrderOfTheCountPassEqualsTheSortOfTheTree) {
    test::TempDir dir;
    const char* const files[] = {"b.txt",
                                 "a.doc",
                                 "apple",
                                 "Banana",
                                 "banana",
                                 "BANANA",
                                 "c_rehash",
                                 "c-index-test",
                                 "[",
                                 "_x",
                                 "-y",
                                 "a b",
                                 "a\tb",
                                 "x\x01y",
                                 "x?y",
                                 " lead",
                                 "lead ",
                                 "\xc3\xa9",
                                 "e",
                                 "\xc3\x89"
                                 "clair",
                                 "eclair",
                                 "\xc3\x9f",
                                 "ss",
                                 "SS",
                                 "\xe6\x97\xa5\xe6\x9c\xac",
                                 "ch",
                                 "cz",
                                 "h",
                                 "aa",
                                 "\xc3\xa5",
                                 "z\xff",
                                 "i",
                                 "I",
                                 "\xc4\xb1"};
    MakeDir(dir / "ascii");
    for (const char* f : {"b", "A", "a", "c-d", "c_d", "Zeta", "zeta", "10", "9"})
        test::WriteFile(dir / ("ascii/" + std::string(f)), "");
    for (const char* f : files)
        test::WriteFile(dir / f, "");
    for (const char* d : {"D\x01", "D\x02", "Dir", "dir", "\xc3\x84rger"}) {
        MakeDir(dir / d);
        test::WriteFile(dir / (std::string(d) + "/inside-" + std::to_string(d[1])), "");
    }

    for (const char* locale : {"", "de_DE", "sv_SE", "cs_CZ", "da_DK", "tr_TR"}) {
        SCOPED_TRACE(std::string("locale '") + locale + "'");
        const Collator collator(locale);
        ScanOptions sorting;
        sorting.collator = &collator;
        sorting.threads = 2;
        ScanRecord sortedRecord;
        ASSERT_EQ(countEntries(dir.path(), sorting, &sortedRecord), 54);
        EXPECT_TRUE(sortedRecord.isSorted());
        CatalogTree sorted;
        addFolderToTree(sorted, dir.path(), kNoNode, &sortedRecord);

        ScanRecord plainRecord;
        ASSERT_EQ(countEntries(dir.path(), ScanOptions{}, &plainRecord), 54);
        EXPECT_FALSE(plainRecord.isSorted());
        CatalogTree tree;
        addFolderToTree(tree, dir.path(), kNoNode, &plainRecord);
        sortCatalogTree(tree, collator);
        EXPECT_EQ(Walk(sorted), Walk(tree));
    }
}

// One thread or several: the same catalog, and the count of what was read.
TEST(ScanPasses, ThreadCountsGiveTheSameTree) {
    test::TempDir dir;
    int entries = 0;
    for (int a = 0; a < 12; ++a) {
        const std::string top = dir / ("t" + std::to_string(a));
        MakeDir(top);
        ++entries;
        for (int b = 0; b < 6; ++b) {
            const std::string mid = top + "/m" + std::to_string(b);
            MakeDir(mid);
            test::WriteFile(mid + "/f" + std::to_string(a * b), "");
            test::WriteFile(top + "/g" + std::to_string(b), "");
            entries += 3;
        }
    }
    const Collator collator("");
    std::vector<std::string> first;
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        ScanOptions options;
        options.collator = &collator;
        options.threads = threads;
        ScanRecord record;
        EXPECT_EQ(countEntries(dir.path(), options, &record), entries);
        CatalogTree tree;
        addFolderToTree(tree, dir.path(), kNoNode, &record);
        EXPECT_EQ(tree.count(), entries);
        if (first.empty())
            first = Walk(tree);
        else
            EXPECT_EQ(Walk(tree), first);
    }
}

// A walk whose readers keep having to read from the device (a cold disk: the
// process's block reads rise between two looks) gets more readers, up to the
// most, and writes the same catalog; one that reads nothing from the device (a
// warm disk) keeps the threads it started with, and so does a walk given its
// number of threads. The first folder's read is held until the calling thread
// has looked often enough to have doubled its readers twice, or has added all.
TEST(ScanPasses, AddsReadersOnlyWhileTheyWaitForTheDevice) {
    test::TempDir dir;
    for (int a = 0; a < 40; ++a) {
        const std::string top = dir / ("t" + std::to_string(a));
        MakeDir(top);
        for (int b = 0; b < 3; ++b)
            test::WriteFile(top + "/f" + std::to_string(b), "");
    }
    // The pass's own choice, whatever the environment of the tests says.
    const char* saved = std::getenv("VAULTRY_THREADS");
    const std::string savedValue = saved ? saved : "";
    unsetenv("VAULTRY_THREADS");
    const Collator collator("");
    ScanOptions one;
    one.collator = &collator;
    one.threads = 1;
    ScanRecord oneRecord;
    ASSERT_EQ(countEntries(dir.path(), one, &oneRecord), 160);
    CatalogTree expected;
    addFolderToTree(expected, dir.path(), kNoNode, &oneRecord);

    struct Case {
        const char* what;
        unsigned threads;  // given to the pass; 0: its own choice
        bool cold;         // the block reads rise at every look
        unsigned expected; // readers at the end
    };
    const Case cases[] = {
        {"cold", 0, true, kMostScanThreads},
        {"warm", 0, false, scanThreadCount()},
        {"given", 2, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<uint64_t> looks{0};
        ScanRecord record;
        ScanOptions options;
        options.collator = &collator;
        options.threads = c.threads;
        options.blocksRead = [&] {
            const uint64_t n = ++looks;
            return c.cold ? n : uint64_t(0);
        };
        std::atomic<int> read{0};
        options.afterFolderRead = [&] {
            if (++read != 1 || c.threads != 0)
                return;
            // A walk that never adds readers fails here instead of hanging.
            for (int i = 0;
                 i < 100'000 && looks.load() < 6 && record.readingThreads() < kMostScanThreads; ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        };
        EXPECT_EQ(countEntries(dir.path(), options, &record), 160);
        EXPECT_EQ(record.readingThreads(), c.expected);
        CatalogTree tree;
        addFolderToTree(tree, dir.path(), kNoNode, &record);
        EXPECT_EQ(Walk(tree), Walk(expected));
    }
    if (saved)
        setenv("VAULTRY_THREADS", savedValue.c_str(), 1);
}

// The poll keeps coming while the reading threads are busy, also when one folder
// takes long to read (a slow medium): the calling thread need not wait for a
// folder to be done before it serves events again. The first folder's read is
// held until the poll has come five times meanwhile.
TEST(ScanPasses, PollsWhileAFolderTakesLong) {
    test::TempDir dir;
    for (const char* d : {"a", "b"})
        MakeDir(dir / d);
    test::WriteFile(dir / "a/x", "");
    std::atomic<int> polls{0};
    std::atomic<int> foldersRead{0};
    std::atomic<bool> polledWhileSlow{false};
    ScanOptions options;
    options.threads = 1;
    options.poll = [&] { ++polls; };
    options.afterFolderRead = [&] {
        if (++foldersRead != 1)
            return;
        const int before = polls.load();
        // A broken walk fails here instead of hanging.
        for (int i = 0; i < 100'000 && polls.load() < before + 5; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        polledWhileSlow = polls.load() >= before + 5;
    };
    EXPECT_EQ(countEntries(dir.path(), options), 3);
    EXPECT_EQ(foldersRead.load(), 3);
    EXPECT_TRUE(polledWhileSlow.load());
    EXPECT_GE(polls.load(), 3); // and at least once per folder
}

// An abort stops the reading threads at their next folder, however many folders
// they have lined up: Esc in the window takes effect at once, not after a thread
// has read the rest of its part of the tree. The folders stand on a slow medium
// (a millisecond each), so that reading all thousand would take a second.
TEST(ScanPasses, AbortStopsEveryThreadAtItsNextFolder) {
    test::TempDir dir;
    for (int i = 0; i < 1000; ++i)
        MakeDir(dir / ("d" + std::to_string(i)));
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        std::atomic<int> read{0};
        ScanOptions options;
        options.threads = threads;
        options.afterFolderRead = [&] {
            ++read;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        options.poll = [] { throw OperationAborted(); };
        const int fdsBefore = test::OpenFds();
        EXPECT_THROW((void)countEntries(dir.path(), options), OperationAborted);
        // The first poll comes within milliseconds; the threads stop soon after.
        EXPECT_LT(read.load(), 200);
        EXPECT_EQ(test::OpenFds(), fdsBefore);
    }
}

// Reading threads that yield run at a lower priority than the thread that polls
// (a window's), and leave that thread's own priority alone; by default they run
// at its priority.
TEST(ScanPasses, ReadersYieldToTheCallingThreadWhenAsked) {
    test::TempDir dir;
    MakeDir(dir / "a");
    errno = 0;
    const int callerNice = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    for (const bool yield : {false, true}) {
        SCOPED_TRACE(yield);
        std::atomic<int> readerNice{-100};
        ScanOptions options;
        options.threads = 1;
        options.readersYield = yield;
        options.afterFolderRead = [&] { readerNice = getpriority(PRIO_PROCESS, 0); };
        EXPECT_EQ(countEntries(dir.path(), options), 1);
        EXPECT_EQ(readerNice.load(), yield ? std::min(callerNice + 10, 19) : callerNice);
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), callerNice);
    }
}
