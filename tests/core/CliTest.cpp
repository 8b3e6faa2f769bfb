// vaultry-cli, run as a user would run it.
#include "TestUtil.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs vaultry-cli with the arguments (shell words), after the shell commands of
// before (a ulimit, say) when given.
Result RunCli(const vaultry::test::TempDir& dir, const std::string& args,
              const std::string& before = {}) {
    const std::string cmd = before + std::string("LC_ALL=C '") + VAULTRY_CLI + "' " + args + " >'" +
                            (dir / "stdout") + "' 2>'" + (dir / "stderr") + "'";
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, vaultry::test::ReadFile(dir / "stdout"),
            vaultry::test::ReadFile(dir / "stderr")};
}

} // namespace

TEST(Cli, ScanWritesTheSortedCatalog) {
    vaultry::test::TempDir dir;
    mkdir((dir / "root").c_str(), 0755);
    mkdir((dir / "root/Music").c_str(), 0755);
    mkdir((dir / "root/Music/Live").c_str(), 0755);
    vaultry::test::WriteFile(dir / "root/Music/Live/b.mp3", "");
    vaultry::test::WriteFile(dir / "root/Music/a.mp3", "");
    vaultry::test::WriteFile(dir / "root/readme.txt", "");

    const Result scan = RunCli(dir, "scan '" + dir / "root" + "' '" + dir / "cat.txt" + "'");
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_EQ(scan.out, "5 files and folders\n");
    EXPECT_EQ(vaultry::test::ReadFile(dir / "cat.txt"),
              "Music\r\n\tLive\r\n\t\tb.mp3\r\n\ta.mp3\r\nreadme.txt\r\n");

    const Result count = RunCli(dir, "count '" + dir / "cat.txt" + "' '" + dir / "cat.txt" + "'");
    EXPECT_EQ(count.out, "5\n5\n");

    const Result load = RunCli(dir, "load '" + dir / "cat.txt" + "' '" + dir / "copy.txt" + "'");
    EXPECT_EQ(load.status, 0);
    EXPECT_EQ(load.out, "5\n");
    EXPECT_EQ(vaultry::test::ReadFile(dir / "copy.txt"), vaultry::test::ReadFile(dir / "cat.txt"));
}

TEST(Cli, FailuresAreOneLineAndAnExitStatus) {
    vaultry::test::TempDir dir;
    mkdir((dir / "empty").c_str(), 0755);
    const Result nothing = RunCli(dir, "scan '" + dir / "empty" + "' '" + dir / "out.txt" + "'");
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.err, "Cannot create catalog.\n");
    EXPECT_FALSE(vaultry::test::Exists(dir / "out.txt"));

    // A bad level: the message, the count of the nodes that stayed, and those saved.
    vaultry::test::WriteFile(dir / "bad.txt", "a\r\n\tb\r\n\t\t\tc\r\n");
    const Result bad = RunCli(dir, "load '" + dir / "bad.txt" + "' '" + dir / "kept.txt" + "'");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Invalid level (3) for item \"c\"\n");
    EXPECT_EQ(bad.out, "2\n");
    EXPECT_EQ(vaultry::test::ReadFile(dir / "kept.txt"), "a\r\n\tb\r\n");

    const Result missing = RunCli(dir, "count '" + dir / "none.txt" + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Cannot open file " + dir / "none.txt" + "\n");

    EXPECT_EQ(RunCli(dir, "").status, 2);
    EXPECT_EQ(RunCli(dir, "scan onlyone").status, 2);
    EXPECT_EQ(RunCli(dir, "frobnicate x").status, 2);
}

// Before it saves, vaultry-cli removes the temporary files that earlier saves to
// the same file left when they died, this version's and an earlier one's; those
// of other files stay. (StaleSavesTest shows that a running save's file stays.)
TEST(Cli, SaveRemovesWhatDeadSavesOfTheSameFileLeft) {
    vaultry::test::TempDir dir;
    vaultry::test::WriteFile(dir / "cat.txt", "a\r\n\tb\r\n");
    struct Left {
        const char* name;
        bool removed;
    };
    const Left files[] = {
        {".vaultry-Qw3rT9", true},    {".out.txt.Qw3rT9", true}, {".out.txt.4242-3.tmp", true},
        {".other.txt.Qw3rT9", false}, {"out.txt.Qw3rT9", false},
    };
    timespec hourAgo[2]{};
    clock_gettime(CLOCK_REALTIME, &hourAgo[0]);
    hourAgo[0].tv_sec -= 3600;
    hourAgo[1] = hourAgo[0];
    for (const Left& f : files) {
        vaultry::test::WriteFile(dir / f.name, "half a catalog");
        ASSERT_EQ(utimensat(AT_FDCWD, (dir / f.name).c_str(), hourAgo, 0), 0);
    }
    const Result load = RunCli(dir, "load '" + dir / "cat.txt" + "' '" + dir / "out.txt" + "'");
    EXPECT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(vaultry::test::ReadFile(dir / "out.txt"), "a\r\n\tb\r\n");
    for (const Left& f : files)
        EXPECT_EQ(vaultry::test::Exists(dir / f.name), !f.removed) << f.name;
}

// Past a file size limit the save fails with a message and exit status 1, instead
// of the program being ended by the limit's signal; the old file stays whole and
// no temporary file is left.
TEST(Cli, FileSizeLimitFailsTheSaveWithAMessage) {
    vaultry::test::TempDir dir;
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "entry number " + std::to_string(i) + "\r\n";
    vaultry::test::WriteFile(dir / "big.txt", big);
    vaultry::test::WriteFile(dir / "out.txt", "old\r\n");
    const Result load =
        RunCli(dir, "load '" + dir / "big.txt" + "' '" + dir / "out.txt" + "'", "ulimit -f 64; ");
    EXPECT_EQ(load.status, 1);
    EXPECT_EQ(load.out, "20000\n");
    EXPECT_EQ(load.err, "Cannot write file " + dir / "out.txt" + ": File too large\n");
    EXPECT_EQ(vaultry::test::ReadFile(dir / "out.txt"), "old\r\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big.txt", "out.txt", "stderr", "stdout"}));
}
