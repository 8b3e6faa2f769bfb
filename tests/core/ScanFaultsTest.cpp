// A scan as users' disks make it fail: a folder whose blocks give EIO, an entry
// whose lstat fails, a drive pulled mid-scan (the tests' own FUSE file system), a
// lazy unmount during an Update (a loop-mounted ext4 image), signals by the
// hundred, kill -9 between the catalog and its facts. A scan either records
// exactly what the volume holds or says why not and changes nothing; what it
// could read is written only when asked for.
#include "core/catalog/CatalogFormat.h"
#include "core/catalog/VolumeFacts.h"
#include "core/scan/ScanPasses.h"
#include "core/text/Collator.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vaultry;

namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs vaultry-cli with the arguments (shell words) and the environment settings
// before them.
Result RunCli(const test::TempDir& dir, const std::string& args, const std::string& env = {}) {
    const std::string cmd = "LC_ALL=C " + env + " '" + VAULTRY_CLI + "' " + args + " >'" +
                            dir / "stdout" + "' 2>'" + dir / "stderr" + "'";
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::ReadFile(dir / "stdout"),
            test::ReadFile(dir / "stderr")};
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// True when the mount table lists a mount at the path.
bool IsMountPoint(const std::string& path) {
    const std::string table = test::ReadFile("/proc/self/mountinfo");
    return table.find(" " + path + " ") != std::string::npos;
}

// Waits for the condition, checking every millisecond; false after ten seconds
// (a daemon that never came up), so that a broken fixture fails instead of hanging.
template <typename Fn> bool WaitFor(Fn condition) {
    for (int i = 0; i < 10000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Why the tests that mount can't run here, or empty when they can.
std::string WhyNoMounts() {
    if (geteuid() != 0)
        return "mounting needs root (CI runs these as root)";
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        return "no /dev/fuse";
    return {};
}

// The tests' FUSE file system (tests/fuse/faultfs.c) mounted at a folder of the
// test with the faults given, until the object goes.
class FaultFs {
public:
    FaultFs(const std::string& mountPoint, const std::vector<std::string>& faults)
        : m_mountPoint(mountPoint) {
        ::mkdir(mountPoint.c_str(), 0755);
        m_pid = fork();
        if (m_pid == 0) {
            std::vector<char*> argv{const_cast<char*>(VAULTRY_FAULTFS),
                                    const_cast<char*>(mountPoint.c_str())};
            for (const std::string& f : faults)
                argv.push_back(const_cast<char*>(f.c_str()));
            argv.push_back(nullptr);
            execv(VAULTRY_FAULTFS, argv.data());
            _exit(127);
        }
        m_mounted = m_pid > 0 && WaitFor([&] { return IsMountPoint(mountPoint); });
    }
    ~FaultFs() {
        if (IsMountPoint(m_mountPoint))
            ::umount2(m_mountPoint.c_str(), MNT_DETACH);
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    FaultFs(const FaultFs&) = delete;
    FaultFs& operator=(const FaultFs&) = delete;
    [[nodiscard]] bool mounted() const { return m_mounted; }

private:
    std::string m_mountPoint;
    pid_t m_pid = -1;
    bool m_mounted = false;
};

std::vector<std::string> HiddenNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.starts_with('.') && name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

void MakeTree(const std::string& root, int folders, int files) {
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    char name[64];
    for (int d = 0; d < folders; ++d) {
        std::snprintf(name, sizeof name, "/folder-%03d", d);
        const std::string folder = root + name;
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        for (int f = 0; f < files; ++f) {
            std::snprintf(name, sizeof name, "/file-%05d.dat", f);
            const int fd = ::open((folder + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
}

} // namespace

// Each fault of the FUSE file system: the scan fails with the folder (or entry)
// and the system's reason, exit 1, and the catalog and its facts that were there
// keep their bytes; with --partial the catalog holds exactly what could be read,
// stderr lists what is missing, and the facts record it.
TEST(ScanFaults, ReadErrorsFailTheScanAndPartialSavesWhatWasRead) {
    if (const std::string why = WhyNoMounts(); !why.empty())
        GTEST_SKIP() << why;
    if (std::string(VAULTRY_FAULTFS).empty())
        GTEST_SKIP() << "built without libfuse3 (scripts/install-deps installs libfuse3-dev)";
    struct Case {
        const char* fault;
        std::string message;              // what the failing scan says, after the mount point
        int32_t partialEntries;           // what --partial records
        std::vector<std::string> missing; // its "Missing from the catalog:" lines
    };
    const std::vector<Case> cases = {
        {"readdir-eio",
         "Cannot read folder %/Photos: Input/output error",
         4 + 100 + 49 + 21,
         {"%/Photos: Input/output error"}},
        {"getattr-eio",
         "Cannot read %/Music/m07: Input/output error",
         4 + 100 + 402 + 21,
         {"%/Music/m07: Input/output error"}},
        // One reading thread, folders in catalog order: Docs is read, Music pulls the
        // drive as it opens (the call in flight is aborted), Photos finds it gone.
        {"vanish",
         "Cannot read folder %/Music: Software caused connection abort",
         4 + 100,
         {"%: No such device (the volume was unmounted)",
          "%/Music: Software caused connection abort",
          "%/Photos: Transport endpoint is not connected"}},
    };
    const auto at = [](std::string text, const std::string& mount) {
        for (size_t p; (p = text.find('%')) != std::string::npos;)
            text.replace(p, 1, mount);
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        test::TempDir dir;
        const std::string mount = dir / "stick";
        const std::string catalog = dir / "Stick.txt";
        const std::string facts = dir / "Stick.vol";
        test::WriteFile(catalog, "Docs\r\n\td000\r\n");
        test::WriteFile(facts, "label: STICK\nentries: 2\nnote: drawer\n");
        {
            FaultFs fs(mount, {c.fault});
            ASSERT_TRUE(fs.mounted());
            const Result failed =
                RunCli(dir, "scan " + Quoted(mount) + " " + Quoted(catalog), "VAULTRY_THREADS=1");
            EXPECT_EQ(failed.status, 1);
            EXPECT_EQ(failed.err, at(c.message, mount) + "\n");
            EXPECT_EQ(failed.out, "");
            EXPECT_EQ(test::ReadFile(catalog), "Docs\r\n\td000\r\n");
            EXPECT_EQ(test::ReadFile(facts), "label: STICK\nentries: 2\nnote: drawer\n");
            EXPECT_EQ(HiddenNames(dir.path()), std::vector<std::string>());
        }
        // Mounted anew: the vanished drive is plugged in again to be pulled again.
        FaultFs fs(mount, {c.fault});
        ASSERT_TRUE(fs.mounted());
        const Result partial = RunCli(
            dir, "scan --partial " + Quoted(mount) + " " + Quoted(catalog), "VAULTRY_THREADS=1");
        EXPECT_EQ(partial.status, 0) << partial.err;
        EXPECT_EQ(partial.out, std::to_string(c.partialEntries) + " files and folders\n");
        std::string listed;
        for (const std::string& line : c.missing)
            listed += "Missing from the catalog: " + at(line, mount) + "\n";
        EXPECT_EQ(partial.err, listed);
        EXPECT_EQ(countCatalogLines(catalog), c.partialEntries);
        VolumeFacts written;
        ASSERT_TRUE(readFacts(facts, written));
        EXPECT_EQ(written.missing, int64_t(c.missing.size()));
        EXPECT_EQ(written.missingFolders.size(), c.missing.size());
        EXPECT_EQ(written.note, "drawer");
        EXPECT_EQ(pairingOf(written, catalog), FactsPairing::Belongs);
    }
}

// A catalog on a disk whose pages may fail to come back (here FUSE) is read into
// a copy, never mapped: a mapped page that can't be read would end the program.
// The tree is the one the same text on a local disk gives.
TEST(ScanFaults, CatalogOnAFuseDiskIsCopiedNotMapped) {
    if (const std::string why = WhyNoMounts(); !why.empty())
        GTEST_SKIP() << why;
    if (std::string(VAULTRY_FAULTFS).empty())
        GTEST_SKIP() << "built without libfuse3 (scripts/install-deps installs libfuse3-dev)";
    test::TempDir dir;
    const FaultFs fs(dir / "mnt", {"catalog"});
    ASSERT_TRUE(fs.mounted());
    const std::string text = test::ReadFile(dir / "mnt/readme.txt");
    ASSERT_FALSE(text.empty());
    test::WriteFile(dir / "local.txt", text);
    CatalogTree onFuse;
    loadFromFile(onFuse, dir / "mnt/readme.txt");
    ASSERT_NE(onFuse.nameImage(), nullptr);
    EXPECT_FALSE(onFuse.nameImage()->readsTheFile());
    EXPECT_GT(onFuse.nameImage()->heldBytes(), 0u);
    CatalogTree local;
    loadFromFile(local, dir / "local.txt");
    EXPECT_EQ(test::Walk(onFuse), test::Walk(local));
    EXPECT_EQ(onFuse.count(), 5);
}

// A catalog whose bytes can't be read (a bad sector) fails its load with the
// reason, in the program and in vaultry-cli, and what it was to be written to
// keeps its bytes.
TEST(ScanFaults, CatalogThatCantBeReadFailsWithTheReason) {
    if (const std::string why = WhyNoMounts(); !why.empty())
        GTEST_SKIP() << why;
    if (std::string(VAULTRY_FAULTFS).empty())
        GTEST_SKIP() << "built without libfuse3 (scripts/install-deps installs libfuse3-dev)";
    test::TempDir dir;
    const FaultFs fs(dir / "mnt", {"catalog", "read-eio"});
    ASSERT_TRUE(fs.mounted());
    const std::string catalog = dir / "mnt/readme.txt";
    CatalogTree tree;
    try {
        loadFromFile(tree, catalog);
        ADD_FAILURE() << "the load succeeded";
    } catch (const VaultryError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot read file " + catalog + ": Input/output error");
    }
    test::WriteFile(dir / "out.txt", "kept\r\n");
    const Result load = RunCli(dir, "load " + Quoted(catalog) + " " + Quoted(dir / "out.txt"));
    EXPECT_EQ(load.status, 1);
    EXPECT_NE(load.err.find("Input/output error"), std::string::npos) << load.err;
    EXPECT_EQ(test::ReadFile(dir / "out.txt"), "kept\r\n");
}

// A folder that may not be read is recorded without its entries and counted in
// the facts, and the CLI names it on stderr; the scan still succeeds.
TEST(ScanFaults, FoldersThatMayNotBeReadAreNamedNotFailed) {
    if (geteuid() == 0)
        GTEST_SKIP() << "runs as root, who reads every folder (.ci/run runs the tests again as an "
                        "unprivileged user)";
    test::TempDir dir;
    MakeTree(dir / "root", 2, 3);
    ASSERT_EQ(chmod((dir / "root/folder-001").c_str(), 0), 0);
    const Result scan = RunCli(dir, "scan " + Quoted(dir / "root") + " " + Quoted(dir / "c.txt"));
    chmod((dir / "root/folder-001").c_str(), 0755);
    EXPECT_EQ(scan.status, 0) << scan.err;
    // folder-000 with its three files, and folder-001 without its entries.
    EXPECT_EQ(scan.out, "5 files and folders\n");
    EXPECT_EQ(scan.err, "Not read, recorded without its entries: " + dir / "root/folder-001" +
                            ": Permission denied\n");
    VolumeFacts facts;
    ASSERT_TRUE(readFacts(dir / "c.vol", facts));
    EXPECT_EQ(facts.unreadable, 1);
    EXPECT_EQ(facts.unreadableFolders, std::vector<std::string>{"folder-001"});
    EXPECT_EQ(facts.missing, 0);
}

// Stopped and continued every moment and sent SIGWINCH by the hundred, the scan
// records exactly what a quiet one does: a listing that a signal cut short is
// read on to its end. Also within the process, where a handler without
// SA_RESTART makes the calls fail with EINTR.
TEST(ScanFaults, SignalsDuringAScanChangeNothing) {
    test::TempDir dir;
    // Folders of 6000 entries take several listing calls each.
    MakeTree(dir / "root", 12, 6000);
    const Result quiet = RunCli(dir, "scan " + Quoted(dir / "root") + " " + Quoted(dir / "q.txt"));
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    ASSERT_EQ(quiet.out, "72012 files and folders\n");
    const std::string quietBytes = test::ReadFile(dir / "q.txt");

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string out = dir / "s.txt";
            const std::string log = dir / "s.out";
            const int fd = ::open(log.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
            dup2(fd, 1);
            execl(VAULTRY_CLI, VAULTRY_CLI, "scan", (dir / "root").c_str(), out.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        int signals = 0;
        while (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGSTOP);
            kill(child, SIGCONT);
            kill(child, SIGWINCH);
            signals += 3;
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_GT(signals, 3);
        EXPECT_EQ(test::ReadFile(dir / "s.out"), quiet.out);
        const std::string bytes = test::ReadFile(dir / "s.txt");
        EXPECT_TRUE(bytes == quietBytes)
            << bytes.size() << " bytes, not the quiet scan's " << quietBytes.size();
    }

    // In this process: every reading thread gets SIGWINCH with a handler of its own.
    struct sigaction action {};
    struct sigaction before {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: an interrupted call fails with EINTR
    ASSERT_EQ(sigaction(SIGWINCH, &action, &before), 0);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        while (!done.load())
            kill(getpid(), SIGWINCH);
    });
    const Collator collator("");
    ScanOptions options;
    options.collator = &collator;
    ScanRecord record;
    const int32_t counted = countEntries(dir / "root", options, &record);
    done.store(true);
    sender.join();
    sigaction(SIGWINCH, &before, nullptr);
    EXPECT_EQ(counted, 72012);
    EXPECT_EQ(record.readErrorCount(), 0u);
}

// kill -9 at random moments of a scan that replaces a catalog and its facts:
// afterwards the catalog is the old one or the new one, and the facts beside it
// are either its own (read as belonging) or, when the kill fell between the two
// writes, the old ones, which a reader tells as the facts of an earlier scan. A
// pair that claims to belong and doesn't never happens.
TEST(ScanFaults, KillDuringAScanLeavesAPairThatTellsTheTruth) {
    test::TempDir dir;
    MakeTree(dir / "old", 10, 10);
    MakeTree(dir / "new", 40, 1000);
    const std::string catalog = dir / "Disk.txt";
    const std::string facts = dir / "Disk.vol";
    ASSERT_EQ(RunCli(dir, "scan " + Quoted(dir / "old") + " " + Quoted(catalog)).status, 0);
    const std::string oldCatalog = test::ReadFile(catalog);
    const std::string oldFacts = test::ReadFile(facts);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunCli(dir, "scan " + Quoted(dir / "new") + " " + Quoted(catalog)).status, 0);
    const auto scanTime = std::chrono::steady_clock::now() - start;
    const std::string newCatalog = test::ReadFile(catalog);

    const char* text = std::getenv("VAULTRY_KILL_ROUNDS");
    const int rounds = text && std::atoi(text) > 0 ? std::atoi(text) : 12;
    std::mt19937 random(20261216); // fixed seed: the same moments asked for in every run
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(scanTime * 11 / 10);
    // The writes come at the end of the run: most moments fall in its second half.
    std::uniform_int_distribution<long> moment(span.count() * 2 / 5, span.count());
    int keptOld = 0, earlier = 0, becameNew = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        test::WriteFile(catalog, oldCatalog);
        test::WriteFile(facts, oldFacts);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            dup2(null, 1);
            execl(VAULTRY_CLI, VAULTRY_CLI, "scan", (dir / "new").c_str(), catalog.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        const std::string bytes = test::ReadFile(catalog);
        VolumeFacts read;
        ASSERT_TRUE(readFacts(facts, read));
        const FactsPairing pairing = pairingOf(read, catalog);
        if (bytes == oldCatalog) {
            ++keptOld;
            EXPECT_EQ(test::ReadFile(facts), oldFacts);
            EXPECT_EQ(pairing, FactsPairing::Belongs);
        } else {
            ASSERT_TRUE(bytes == newCatalog)
                << "neither the old catalog nor the new one: " << bytes.size() << " bytes";
            if (read.entries == 40040) {
                ++becameNew;
                EXPECT_EQ(pairing, FactsPairing::Belongs);
            } else {
                ++earlier;
                EXPECT_EQ(test::ReadFile(facts), oldFacts);
                EXPECT_EQ(pairing, FactsPairing::EarlierScan);
            }
        }
    }
    std::printf("%d rounds of kill -9 within %.0f ms of a scan: %d kept the old pair, %d had the "
                "new catalog with the facts of the earlier scan (told as such), %d the new pair\n",
                rounds, double(span.count()) / 1000, keptOld, earlier, becameNew);
    EXPECT_EQ(keptOld + earlier + becameNew, rounds);
}

// `umount -l` of the volume while `vaultry-cli update` reads it: the path then
// leads to the root file system. The update fails naming the folder, the catalog
// and its facts keep their bytes (no facts of the root file system), the next
// update says the volume is not mounted, and once it is mounted again the update
// goes through.
TEST(ScanFaults, LazyUnmountDuringUpdateChangesNothing) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a loop image needs root (CI runs this as root)";
    if (std::system("command -v mkfs.ext4 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no mkfs.ext4 (scripts/install-deps installs e2fsprogs)";
    test::TempDir dir;
    MakeTree(dir / "src", 5, 20);
    const std::string image = dir / "stick.img";
    const std::string mount = dir / "stick";
    ASSERT_EQ(mkdir(mount.c_str(), 0755), 0);
    ASSERT_EQ(std::system(("mkfs.ext4 -q -F -L VTEST -d " + Quoted(dir / "src") + " " +
                           Quoted(image) + " 8M")
                              .c_str()),
              0);
    const std::string mountCommand = "mount -o loop " + Quoted(image) + " " + Quoted(mount);
    if (std::system(mountCommand.c_str()) != 0)
        GTEST_SKIP() << "no loop device to mount the image on";
    struct Unmount {
        std::string path;
        ~Unmount() {
            if (IsMountPoint(path))
                ::umount2(path.c_str(), MNT_DETACH);
        }
    } unmount{mount};

    const std::string catalog = dir / "Stick.txt";
    const std::string factsPath = dir / "Stick.vol";
    ASSERT_EQ(RunCli(dir, "scan " + Quoted(mount) + " " + Quoted(catalog)).status, 0);
    VolumeFacts facts;
    ASSERT_TRUE(readFacts(factsPath, facts));
    ASSERT_FALSE(facts.uuid.empty());
    const std::string catalogBytes = test::ReadFile(catalog);
    const std::string factsBytes = test::ReadFile(factsPath);

    const std::string hold = dir / "hold";
    ASSERT_EQ(mkfifo(hold.c_str(), 0600), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int err = ::open((dir / "update.err").c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        dup2(err, 2);
        setenv("VAULTRY_THREADS", "1", 1);
        setenv("VAULTRY_TEST_HOLD_SCAN", hold.c_str(), 1);
        execl(VAULTRY_CLI, VAULTRY_CLI, "update", catalog.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Opening the FIFO waits for the update to hold after its first folder.
    const int release = ::open(hold.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(release, 0);
    ASSERT_EQ(::umount2(mount.c_str(), MNT_DETACH), 0);
    ::close(release);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(test::ReadFile(dir / "update.err"),
              "Cannot read folder " + mount + ": No such device (the volume at " + mount +
                  " was unmounted or replaced during the scan)\n");
    EXPECT_EQ(test::ReadFile(catalog), catalogBytes);
    EXPECT_EQ(test::ReadFile(factsPath), factsBytes);

    const Result gone = RunCli(dir, "update " + Quoted(catalog));
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.err, "Volume VTEST (" + facts.uuid + ") is not mounted.\n");

    ASSERT_EQ(std::system(mountCommand.c_str()), 0);
    const Result again = RunCli(dir, "update " + Quoted(catalog));
    EXPECT_EQ(again.status, 0) << again.err;
    // lost+found is a folder of the volume too.
    EXPECT_EQ(again.out, "106 files and folders\nNo entries added or removed.\n");
    ASSERT_TRUE(readFacts(factsPath, facts));
    EXPECT_EQ(facts.mountPoint, mount);
    EXPECT_EQ(pairingOf(facts, catalog), FactsPairing::Belongs);
}
