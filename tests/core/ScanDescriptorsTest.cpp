// The count pass and the open-file limit: a folder chain or comb deeper than the
// limit is recorded whole (descriptors are given back and folders reopened by
// name), and a process that has no descriptor left fails with a message instead
// of writing a catalog that lacks entries.
#include "TestUtil.h"
#include "core/Errors.h"
#include "core/scan/ScanPasses.h"
#include "core/text/Collator.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace vaultry;

namespace {

// Lowers the soft open-file limit for the scope, as `ulimit -Sn` would.
class SoftFileLimit {
public:
    explicit SoftFileLimit(rlim_t soft) {
        EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &m_saved), 0);
        rlimit lowered = m_saved;
        lowered.rlim_cur = soft;
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~SoftFileLimit() { setrlimit(RLIMIT_NOFILE, &m_saved); }
    SoftFileLimit(const SoftFileLimit&) = delete;
    SoftFileLimit& operator=(const SoftFileLimit&) = delete;

private:
    rlimit m_saved{};
};

// Makes a folder in the open folder and opens it; the caller closes both.
int MakeAndOpen(int parent, const char* name) {
    EXPECT_EQ(mkdirat(parent, name, 0755), 0) << name;
    return openat(parent, name, O_RDONLY | O_DIRECTORY);
}

void Touch(int folder, const char* name) {
    close(openat(folder, name, O_CREAT | O_WRONLY, 0644));
}

// A chain of `depth` folders "d", one file "end" at the bottom.
void MakeChain(const std::string& root, int depth) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth; ++level) {
        const int sub = MakeAndOpen(fd, "d");
        close(fd);
        fd = sub;
    }
    Touch(fd, "end");
    close(fd);
}

// A comb: at every level the folder "n" leads on and the folder "s" holds one
// file, so every level keeps a sub-folder pending while the walk goes deeper.
void MakeComb(const std::string& root, int depth) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth; ++level) {
        const int side = MakeAndOpen(fd, "s");
        Touch(side, "f");
        close(side);
        const int next = MakeAndOpen(fd, "n");
        close(fd);
        fd = next;
    }
    close(fd);
}

struct Scanned {
    int32_t counted = 0;
    int32_t nodes = 0;
    uint32_t deepest = 0;
    int sideFiles = 0; // files "f" below a folder "s"
};

Scanned Scan(const std::string& root, unsigned threads) {
    static const Collator collator("");
    ScanOptions options;
    options.collator = &collator;
    options.threads = threads;
    ScanRecord record;
    Scanned s;
    s.counted = countEntries(root, options, &record);
    CatalogTree tree;
    addFolderToTree(tree, root, kNoNode, &record);
    s.nodes = tree.count();
    for (NodeId n = tree.firstNode(); n != kNoNode; n = tree.next(n)) {
        s.deepest = std::max(s.deepest, tree.level(n));
        if (tree.text(n) == "f" && tree.text(tree.parent(n)) == "s")
            ++s.sideFiles;
    }
    return s;
}

} // namespace

// 3,000 levels under a limit of 1,024 descriptors: every entry is recorded (a scan
// that held one descriptor per level stopped at about 1,019 and called it done).
TEST(ScanDescriptors, ChainDeeperThanTheOpenFileLimitIsRecordedWhole) {
    test::TempDir dir;
    MakeChain(dir.path(), 3000);
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        const int fdsBefore = test::OpenFds();
        const SoftFileLimit limit(1024);
        const Scanned s = Scan(dir.path(), threads);
        EXPECT_EQ(s.counted, 3001);
        EXPECT_EQ(s.nodes, 3001);
        EXPECT_EQ(s.deepest, 3000u); // the file at the bottom
        EXPECT_EQ(test::OpenFds(), fdsBefore);
    }
}

// A comb keeps a sub-folder pending on every level, so a walk would hold one
// descriptor per level: under a tight limit the descriptors are given back and
// the folders reopened by name, and nothing is lost.
TEST(ScanDescriptors, CombDeeperThanTheOpenFileLimitIsRecordedWhole) {
    test::TempDir dir;
    constexpr int kDepth = 300;
    MakeComb(dir.path(), kDepth);
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        const int fdsBefore = test::OpenFds();
        const SoftFileLimit limit(64);
        const Scanned s = Scan(dir.path(), threads);
        EXPECT_EQ(s.counted, 3 * kDepth);
        EXPECT_EQ(s.nodes, 3 * kDepth);
        EXPECT_EQ(s.sideFiles, kDepth);
        EXPECT_EQ(test::OpenFds(), fdsBefore);
    }
}

// No descriptor left for a sub-folder: the pass fails with a message naming the
// folder, keeps nothing, and leaves no descriptor open.
TEST(ScanDescriptors, NoDescriptorLeftFailsWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "UBSan's checks open a pipe of their own as a thread ends, and report a "
                    "false fault when no descriptor is left (the other builds run this test)";
#endif
    test::TempDir dir;
    MakeChain(dir.path(), 3);
    const int fdsBefore = test::OpenFds();
    ScanRecord record;
    try {
        // Once the root is listed (its descriptor open), no descriptor is left:
        // the soft limit comes down to the lowest free descriptor number.
        std::optional<SoftFileLimit> limit;
        ScanOptions options;
        options.threads = 1;
        options.afterFolderRead = [&limit] {
            if (limit)
                return;
            const int lowestFree = dup(0);
            close(lowestFree);
            limit.emplace(rlim_t(lowestFree));
        };
        (void)countEntries(dir.path(), options, &record);
        ADD_FAILURE() << "the pass called a scan without its sub-folders complete";
    } catch (const VaultryError& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("Cannot open folder " + dir.path() + "d: ", 0), 0u) << message;
    }
    EXPECT_EQ(record.entriesFound(), 0);
    EXPECT_EQ(test::OpenFds(), fdsBefore);
}
