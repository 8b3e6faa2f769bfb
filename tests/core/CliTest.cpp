// vaultry-cli, run as a user would run it.
#include "TestUtil.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

Result RunCli(const vaultry::test::TempDir& dir, const std::string& args) {
    const std::string cmd = std::string("LC_ALL=C '") + VAULTRY_CLI + "' " + args + " >'" +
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
