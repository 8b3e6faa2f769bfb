// vaultry-cli, run as a user would run it.
#include "TestUtil.h"
#include "core/text/Utf8.h"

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

// status is the exit code, or -1 when the shell that system() starts did not exit normally. out
// and err hold all that was written to the two streams.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs vaultry-cli with the arguments (shell words), after the shell commands of
// before (a ulimit, say) when given.
Result RunCli(const vaultry::test::TempDir& dir, const std::string& args,
              const std::string& before = {}) {
    // before is put in front of the LC_ALL assignment, so it can be a whole command ending in "; "
    // or a further assignment ending in a blank. LC_ALL=C keeps the system's error texts in
    // English for the comparisons. args goes in as it is, so callers quote their paths themselves.
    const std::string cmd = before + std::string("LC_ALL=C '") + VAULTRY_CLI + "' " + args + " >'" +
                            (dir / "stdout") + "' 2>'" + (dir / "stderr") + "'";
    // system() returns a wait status, not an exit code, hence the macros below. The capture files
    // lie in dir and each call overwrites them, so a Result keeps their text, not their paths.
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

    // The / binds tighter than the +, so dir / "root" is a complete path before the quotes are
    // joined to it.
    const Result scan = RunCli(dir, "scan '" + dir / "root" + "' '" + dir / "cat.txt" + "'");
    EXPECT_EQ(scan.status, 0) << scan.err;
    // Music, Live, b.mp3, a.mp3 and readme.txt make five; the scanned folder itself is not
    // counted.
    EXPECT_EQ(scan.out, "5 files and folders\n");
    // One tab per level and CRLF line ends; the contents of a folder follow its own line directly.
    EXPECT_EQ(vaultry::test::ReadFile(dir / "cat.txt"),
              "Music\r\n\tLive\r\n\t\tb.mp3\r\n\ta.mp3\r\nreadme.txt\r\n");

    // The same file given twice yields 5 and 5, not 5 and 10: each file is counted on its own.
    const Result count = RunCli(dir, "count '" + dir / "cat.txt" + "' '" + dir / "cat.txt" + "'");
    EXPECT_EQ(count.out, "5\n5\n");

    // load reads the first file and saves what it read to the second, so a well-formed catalog
    // must come back byte for byte.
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
    // A scan that finds nothing must not leave even an empty catalog behind.
    EXPECT_FALSE(vaultry::test::Exists(dir / "out.txt"));

    // A bad level: the message, the count of the nodes that stayed, and those saved.
    vaultry::test::WriteFile(dir / "bad.txt", "a\r\n\tb\r\n\t\t\tc\r\n");
    // c has three tabs but follows b at level 1, so level 2 is the deepest it could have. a and b
    // stay and are saved although the exit status is 1.
    const Result bad = RunCli(dir, "load '" + dir / "bad.txt" + "' '" + dir / "kept.txt" + "'");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Invalid level (3) for item \"c\"\n");
    EXPECT_EQ(bad.out, "2\n");
    EXPECT_EQ(vaultry::test::ReadFile(dir / "kept.txt"), "a\r\n\tb\r\n");

    const Result missing = RunCli(dir, "count '" + dir / "none.txt" + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Cannot open file " + dir / "none.txt" + "\n");

    // Status 2 is for a wrong command line (no command, an argument too few, an unknown command),
    // while the failures above, met while doing the work, give 1.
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
    // The first name carries no target and goes as well; the next two name out.txt in two forms.
    // The fourth belongs to other.txt, and the last lacks the leading dot, so both must stay.
    const Left files[] = {
        {".vaultry-Qw3rT9", true},    {".out.txt.Qw3rT9", true}, {".out.txt.4242-3.tmp", true},
        {".other.txt.Qw3rT9", false}, {"out.txt.Qw3rT9", false},
    };
    // utimensat takes the access time first and then the modification time. Both are set an hour
    // back, so that no file looks like one just being written.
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
    // The text comes to 388,890 bytes, far above the limit of 64 blocks whether the shell counts
    // them as 512 or 1024 bytes.
    for (int i = 0; i < 20000; ++i)
        big += "entry number " + std::to_string(i) + "\r\n";
    vaultry::test::WriteFile(dir / "big.txt", big);
    vaultry::test::WriteFile(dir / "out.txt", "old\r\n");
    // The shell sets the limit on itself and the program inherits it. The limit's signal ends a
    // process by default; only when that is prevented does the write return the error whose text
    // is checked below.
    const Result load =
        RunCli(dir, "load '" + dir / "big.txt" + "' '" + dir / "out.txt" + "'", "ulimit -f 64; ");
    EXPECT_EQ(load.status, 1);
    // The limit stops writing, not reading, so the full count is still printed.
    EXPECT_EQ(load.out, "20000\n");
    EXPECT_EQ(load.err, "Cannot write file " + dir / "out.txt" + ": File too large\n");
    EXPECT_EQ(vaultry::test::ReadFile(dir / "out.txt"), "old\r\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order. It does list dot files, so a temporary file left
    // behind would show up as an extra name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big.txt", "out.txt", "stderr", "stdout"}));
}

// The facts beside a catalog: scan writes them and keeps the user's note; info
// prints them; a catalog without facts can neither be described nor updated.
TEST(Cli, ScanRecordsVolumeFactsAndInfoPrintsThem) {
    vaultry::test::TempDir dir;
    ASSERT_EQ(std::system(("mkdir -p '" + (dir / "tree/a") + "'").c_str()), 0);
    vaultry::test::WriteFile(dir / "tree/a/f", "x");
    ASSERT_EQ(RunCli(dir, "scan '" + (dir / "tree") + "' '" + (dir / "c.txt") + "'").status, 0);
    // The facts file takes the catalog's name with .vol in place of .txt.
    const std::string facts = vaultry::test::ReadFile(dir / "c.vol");
    // The newlines on both sides pin the whole line, so 25 would not pass for 2. The next check
    // ends within the year and so does not depend on the day of the run.
    EXPECT_NE(facts.find("\nentries: 2\n"), std::string::npos) << facts;
    EXPECT_NE(facts.find("\nscanned: 20"), std::string::npos) << facts;
    EXPECT_EQ(vaultry::test::ReadFile(dir / "c.txt"), "a\r\n\tf\r\n") << "the catalog is unchanged";

    // A note the user wrote survives the next scan.
    vaultry::test::WriteFile(dir / "c.vol", facts + "note: Shelf 2\\nbox 3\n");
    ASSERT_EQ(RunCli(dir, "scan '" + (dir / "tree") + "' '" + (dir / "c.txt") + "'").status, 0);
    const Result info = RunCli(dir, "info '" + (dir / "c.txt") + "'");
    EXPECT_EQ(info.status, 0) << info.err;
    // The last two have no closing newline because their values depend on where the temporary
    // folder lies.
    for (const char* line :
         {"\nnote: Shelf 2\\nbox 3\n", "\nentries: 2\n", "\nroot: /", "\nmounted: "})
        EXPECT_NE(info.out.find(line), std::string::npos) << line << " in\n" << info.out;

    vaultry::test::WriteFile(dir / "bare.txt", "x\r\n");
    // No bare.vol exists, so both commands must fail, and update must leave the catalog as it was.
    for (const char* command : {"info", "update"}) {
        const Result r = RunCli(dir, std::string(command) + " '" + (dir / "bare.txt") + "'");
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.err.find("No volume facts beside"), std::string::npos) << r.err;
        EXPECT_EQ(vaultry::test::ReadFile(dir / "bare.txt"), "x\r\n");
    }
    const Result help = RunCli(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("update FILE"), std::string::npos) << help.out;
    const Result version = RunCli(dir, "--version");
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
    // version number open.
    EXPECT_EQ(version.out.rfind("vaultry-cli ", 0), 0u) << version.out;
    EXPECT_EQ(RunCli(dir, "info").status, 2);
}

namespace {

using vaultry::test::Shell;

// A labelled ext4 image mounted at a folder, unmounted and detached at the end.
class Ext4Volume {
public:
    // truncate makes a sparse file, so the 24 MB take up hardly any disk space. label goes into
    // the command unquoted and must be a plain shell word. A failure shows only through made().
    Ext4Volume(const std::string& image, const std::string& label) : m_image(image) {
        m_made = std::system(("truncate -s 24M '" + image + "' && mkfs.ext4 -q -L " + label + " '" +
                              image + "' >/dev/null 2>&1")
                                 .c_str()) == 0;
    }
    ~Ext4Volume() { unmount(); }
    [[nodiscard]] bool made() const { return m_made; }
    // Gives up the current mount first, so an object holds at most one. m_point is set only on
    // success; after a failure unmount() has nothing to do.
    bool mount(const std::string& folder) {
        unmount();
        if (std::system(
                ("mkdir -p '" + folder + "' && mount -o loop '" + m_image + "' '" + folder + "'")
                    .c_str()) != 0)
            return false;
        m_point = folder;
        return true;
    }
    // Clearing m_point makes a repeated call do nothing, such as the destructor's after an
    // explicit unmount.
    void unmount() {
        if (!m_point.empty())
            (void)std::system(("umount '" + m_point + "'").c_str());
        m_point.clear();
    }

private:
    std::string m_image;
    std::string m_point;
    bool m_made = false;
};

} // namespace

// A catalog of a loop-mounted ext4 volume: its facts agree with blkid and df; the
// update refuses while the volume is not mounted, and once it is mounted again
// elsewhere scans it there, counts what changed and keeps the old catalog in the
// trash.
TEST(Cli, UpdateFindsTheVolumeWhereverItIsMounted) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount (CI runs the suite as root first)";
    if (Shell("for t in mkfs.ext4 blkid df; do command -v $t >/dev/null || exit; done; echo yes") !=
        "yes")
        GTEST_SKIP() << "mkfs.ext4, blkid or df is not installed";
    vaultry::test::TempDir dir;
    Ext4Volume volume(dir / "disk.img", "VLTEST");
    ASSERT_TRUE(volume.made());
    ASSERT_TRUE(volume.mount(dir / "m1"));
    ASSERT_EQ(std::system(("mkdir -p '" + (dir / "m1/Photos/2019") + "' '" + (dir / "m1/Old") +
                           "' && touch '" + (dir / "m1/Photos/2019/a.jpg") + "'")
                              .c_str()),
              0);
    const std::string catalog = dir / "VL.txt";
    ASSERT_EQ(RunCli(dir, "scan '" + (dir / "m1/Photos") + "' '" + catalog + "'").status, 0);

    const Result info = RunCli(dir, "info '" + catalog + "'");
    ASSERT_EQ(info.status, 0) << info.err;
    const std::string uuid = Shell("blkid -s UUID -o value '" + (dir / "disk.img") + "'");
    ASSERT_FALSE(uuid.empty());
    const std::string size =
        Shell("df -B1 --output=size '" + (dir / "m1") + "' | tail -1 | tr -d ' '");
    for (const std::string& line : std::vector<std::string>{
             "label: VLTEST\n", "uuid: " + uuid + "\n", "filesystem: ext4\n", "root: /Photos\n",
             "mountpoint: " + (dir / "m1") + "\n", "capacity: " + size + "\n", "entries: 2\n",
             "mounted: " + (dir / "m1/Photos") + "\n"})
        EXPECT_NE(info.out.find(line), std::string::npos) << line << " in\n" << info.out;

    volume.unmount();
    const std::string before = vaultry::test::ReadFile(catalog);
    const Result away = RunCli(dir, "update '" + catalog + "'");
    EXPECT_EQ(away.status, 1);
    EXPECT_EQ(away.err, "Volume VLTEST (" + uuid + ") is not mounted.\n");
    EXPECT_EQ(vaultry::test::ReadFile(catalog), before);

    ASSERT_TRUE(volume.mount(dir / "m2"));
    ASSERT_EQ(std::system(("rm '" + (dir / "m2/Photos/2019/a.jpg") + "' && touch '" +
                           (dir / "m2/Photos/2019/b.jpg") + "' '" + (dir / "m2/Photos/c.jpg") + "'")
                              .c_str()),
              0);
    const std::string trash = dir / "data";
    const Result updated =
        RunCli(dir, "update '" + catalog + "'", "XDG_DATA_HOME='" + trash + "' ");
    EXPECT_EQ(updated.status, 0) << updated.err;
    EXPECT_EQ(updated.out, "3 files and folders\nadded 2, removed 1, changed 0\n");
    EXPECT_EQ(vaultry::test::ReadFile(catalog), "2019\r\n\tb.jpg\r\nc.jpg\r\n");
    EXPECT_NE(vaultry::test::ReadFile(dir / "VL.vol").find("mountpoint: " + (dir / "m2") + "\n"),
              std::string::npos);
    EXPECT_EQ(vaultry::test::ReadFile(trash + "/Trash/files/VL.txt"), before)
        << "the replaced catalog is in the trash";
    EXPECT_TRUE(vaultry::test::Exists(trash + "/Trash/info/VL.txt.trashinfo"));
}

// The change report over a real tree changed as users change theirs (a file
// added, one removed, one renamed, a folder moved with its contents), against
// what comm says of the two sorted path lists find gives.
TEST(Cli, ChangesAgreeWithTheDifferenceOfThePathLists) {
    vaultry::test::TempDir dir;
    const std::string t = dir / "t";
    const auto run = [](const std::string& command) {
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    };
    run("mkdir -p '" + t + "/Photos/2019' '" + t + "/Docs/old' '" + t + "/Music' && cd '" + t +
        "' && touch Photos/2019/a.jpg Photos/2019/b.jpg Docs/old/x.txt Docs/y.txt Music/s.ogg");
    ASSERT_EQ(RunCli(dir, "scan '" + t + "' '" + (dir / "old.txt") + "'").status, 0);
    run("cd '" + t + "' && find . -mindepth 1 | sed 's|^\\.||' | LC_ALL=C sort > ../old.paths");
    run("cd '" + t + "' && touch Photos/2019/c.jpg && rm Docs/y.txt && mv Music/s.ogg Music/S.ogg" +
        " && mv Docs/old Photos/");
    ASSERT_EQ(RunCli(dir, "scan '" + t + "' '" + (dir / "new.txt") + "'").status, 0);
    run("cd '" + t + "' && find . -mindepth 1 | sed 's|^\\.||' | LC_ALL=C sort > ../new.paths");
    run("cd '" + dir.path() + "' && { LC_ALL=C comm -23 old.paths new.paths | sed 's/^/- /';" +
        " LC_ALL=C comm -13 old.paths new.paths | sed 's/^/+ /'; } | LC_ALL=C sort > expected");

    const Result r = RunCli(dir, "changes '" + (dir / "old.txt") + "' '" + (dir / "new.txt") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(r.out.rfind("added")), "added 4, removed 4, changed 0\n");
    vaultry::test::WriteFile(dir / "got", r.out.substr(0, r.out.rfind("added")));
    run("cd '" + dir.path() + "' && LC_ALL=C sort got > got.sorted");
    EXPECT_EQ(vaultry::test::ReadFile(dir / "got.sorted"),
              vaultry::test::ReadFile(dir / "expected"));
    EXPECT_LT(r.out.rfind("\n- "), r.out.find("\n+ ")) << "removals come first:\n" << r.out;
}

// An Update whose scan finds what the catalog holds leaves the catalog file and
// the trash alone and records only the scan in the facts; after a real change,
// restore lists the replaced version and puts it back, catalog and facts byte for
// byte, the replaced one going to the trash in its place.
TEST(Cli, UnchangedUpdateTrashesNothingAndRestoreBringsTheOldVersionBack) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount (CI runs the suite as root first)";
    if (Shell("for t in mkfs.ext4 blkid; do command -v $t >/dev/null || exit; done; echo yes") !=
        "yes")
        GTEST_SKIP() << "mkfs.ext4 or blkid is not installed";
    vaultry::test::TempDir dir;
    Ext4Volume volume(dir / "disk.img", "RESTORE");
    ASSERT_TRUE(volume.made());
    ASSERT_TRUE(volume.mount(dir / "m"));
    ASSERT_EQ(std::system(
                  ("mkdir -p '" + (dir / "m/Docs") + "' && touch '" + (dir / "m/Docs/a.txt") + "'")
                      .c_str()),
              0);
    const std::string catalog = dir / "R.txt";
    const std::string facts = dir / "R.vol";
    ASSERT_EQ(RunCli(dir, "scan '" + (dir / "m") + "' '" + catalog + "'").status, 0);
    // An older scan date, which the unchanged Update must renew.
    std::string oldFacts = vaultry::test::ReadFile(facts);
    const size_t scanned = oldFacts.find("scanned: ");
    ASSERT_NE(scanned, std::string::npos);
    oldFacts.replace(scanned, oldFacts.find('\n', scanned) - scanned,
                     "scanned: 2020-01-01T00:00:00+00:00");
    vaultry::test::WriteFile(facts, oldFacts);
    const std::string original = vaultry::test::ReadFile(catalog);
    struct stat before {};
    ASSERT_EQ(stat(catalog.c_str(), &before), 0);

    const std::string env = "XDG_DATA_HOME='" + (dir / "data") + "' ";
    const Result same = RunCli(dir, "update '" + catalog + "'", env);
    EXPECT_EQ(same.status, 0) << same.err;
    // Docs, a.txt and lost+found.
    EXPECT_EQ(same.out, "3 files and folders\nNo entries added or removed.\n");
    struct stat after {};
    ASSERT_EQ(stat(catalog.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the catalog file was written again";
    EXPECT_FALSE(vaultry::test::Exists(dir / "data/Trash/files"))
        << "the unchanged Update put something into the trash";
    EXPECT_EQ(vaultry::test::ReadFile(facts).find("scanned: 2020-"), std::string::npos);
    const std::string factsBefore = vaultry::test::ReadFile(facts);

    const Result none = RunCli(dir, "restore '" + catalog + "'", env);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "No earlier version of " + catalog + " is in the trash.\n");

    ASSERT_EQ(std::system(("touch '" + (dir / "m/Docs/b.txt") + "'").c_str()), 0);
    ASSERT_EQ(RunCli(dir, "update '" + catalog + "'", env).out,
              "4 files and folders\nadded 1, removed 0, changed 0\n");
    const std::string changedCatalog = vaultry::test::ReadFile(catalog);
    const Result list = RunCli(dir, "restore '" + catalog + "'", env);
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(list.out.rfind("1  ", 0) == 0 && list.out.ends_with("  3 entries\n") &&
                std::count(list.out.begin(), list.out.end(), '\n') == 1)
        << list.out;

    EXPECT_EQ(RunCli(dir, "restore '" + catalog + "' 2", env).status, 1);
    EXPECT_EQ(RunCli(dir, "restore '" + catalog + "' x", env).status, 2);
    const Result restored = RunCli(dir, "restore '" + catalog + "' 1", env);
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_NE(restored.out.find("\n3 files and folders\n"), std::string::npos) << restored.out;
    EXPECT_EQ(vaultry::test::ReadFile(catalog), original);
    EXPECT_EQ(vaultry::test::ReadFile(facts), factsBefore);
    // The version replaced by the restore waits in the trash, as the only one.
    const Result again = RunCli(dir, "restore '" + catalog + "'", env);
    EXPECT_TRUE(again.out.ends_with("  4 entries\n") &&
                std::count(again.out.begin(), again.out.end(), '\n') == 1)
        << again.out;
    EXPECT_EQ(RunCli(dir, "restore '" + catalog + "' 1", env).status, 0);
    EXPECT_EQ(vaultry::test::ReadFile(catalog), changedCatalog);
}

// search --long, info's totals, duplicates and changes with sizes, as a script
// reads them.
TEST(Cli, SizesDatesAndDuplicatesOfAScannedFolder) {
    vaultry::test::TempDir dir;
    ASSERT_EQ(std::system(("mkdir -p '" + dir / "root/Videos" + "' && cd '" + dir / "root" +
                           "' && head -c 14364160 /dev/zero > Videos/holiday.mp4 && "
                           "printf abc > notes.txt && "
                           "touch -d '2020-03-04 05:06:07 UTC' Videos/holiday.mp4 Videos")
                              .c_str()),
              0);
    ASSERT_EQ(RunCli(dir, "scan '" + dir / "root" + "' '" + dir / "A.txt" + "'").status, 0);
    EXPECT_TRUE(vaultry::test::Exists(dir / "A.atr"));
    const Result found = RunCli(dir, "search --long o '" + dir / "A.txt" + "'");
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out.substr(0, found.out.find("A: notes.txt")),
              "A: Videos\t14364160\t2020-03-04 05:06:07\tfolder\n"
              "A: holiday.mp4\t14364160\t2020-03-04 05:06:07\tfile\n");
    EXPECT_EQ(found.out.substr(found.out.find("A: notes.txt")).substr(0, 17),
              "A: notes.txt\t3\t20");
    // A catalog without attributes keeps the columns, empty.
    vaultry::test::WriteFile(dir / "Plain.txt", "holiday.mp4\r\n");
    EXPECT_EQ(RunCli(dir, "search --long holiday '" + dir / "Plain.txt" + "'").out,
              "Plain: holiday.mp4\t\t\t\n");

    const Result info = RunCli(dir, "info '" + dir / "A.txt" + "'");
    EXPECT_NE(info.out.find("\ntotal-size: 14364163\nfiles: 2\nfolders: 1\n"), std::string::npos)
        << info.out;

    // The same disk catalogued twice: its files are duplicates across the two.
    ASSERT_EQ(RunCli(dir, "scan '" + dir / "root" + "' '" + dir / "B.txt" + "'").status, 0);
    const Result dups = RunCli(dir, "duplicates '" + dir / "A.txt" + "' '" + dir / "B.txt" + "' '" +
                                        dir / "Plain.txt" + "'");
    EXPECT_EQ(dups.status, 0);
    EXPECT_EQ(dups.out, "holiday.mp4: 2 copies of 14364160 bytes (13.7 MiB), 13.7 MiB wasted\n"
                        "\tA: /Videos/holiday.mp4\n\tB: /Videos/holiday.mp4\n"
                        "notes.txt: 2 copies of 3 bytes (3 bytes), 3 bytes wasted\n"
                        "\tA: /notes.txt\n\tB: /notes.txt\n");
    EXPECT_NE(dups.err.find("No sizes recorded for " + dir / "Plain.txt"), std::string::npos);

    // A file whose size changed is a changed entry.
    vaultry::test::WriteFile(dir / "root/notes.txt", "abcd");
    ASSERT_EQ(RunCli(dir, "scan '" + dir / "root" + "' '" + dir / "C.txt" + "'").status, 0);
    EXPECT_EQ(RunCli(dir, "changes '" + dir / "A.txt" + "' '" + dir / "C.txt" + "'").out,
              "* /notes.txt\nadded 0, removed 0, changed 1\n");
}

// Labels, notes and names come from disks and files anybody may have written: on
// a terminal vaultry-cli shows their control characters escaped, as ls does, so
// that none can retitle the window or clear the screen; into a pipe or a file the
// bytes go as they are (a search's output stays what grep gives).
TEST(Cli, ControlCharactersAreEscapedOnATerminalOnly) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain \xc3\xa9 \xc2\xa0 \xe2\x82\xac", "plain \xc3\xa9 \xc2\xa0 \xe2\x82\xac"},
        {"a\x1b]0;title\x07z", "a\\x1b]0;title\\x07z"},
        {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x9b"
         "31m",
         "c1 \\xc2\\x9b31m"}, // U+009B, the one-byte CSI
        {"latin-1 \x9b"
         "31m",
         "latin-1 \\x9b31m"}, // not UTF-8: read as CSI by 8-bit terminals
        {std::string("nul ") + '\0', "nul \\x00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vaultry::terminalText(c.text), c.shown) << c.text;

    if (Shell("command -v script >/dev/null && echo yes") != "yes")
        GTEST_SKIP() << "script (Debian: bsdutils) is missing: no terminal to run vaultry-cli on";
    vaultry::test::TempDir dir;
    vaultry::test::WriteFile(dir / "t.txt", "Bad\x1b[2Jname\r\n");
    vaultry::test::WriteFile(dir / "t.vol", "label: Bad\x1b]0;pwned\x07Label\nnote: n\x1b[2J\n");
    const std::string info = "info '" + (dir / "t.txt") + "'";
    const std::string search = "search Bad '" + (dir / "t.txt") + "'";
    const Result pipedInfo = RunCli(dir, info);
    EXPECT_NE(pipedInfo.out.find("label: Bad\x1b]0;pwned\x07Label\n"), std::string::npos);
    EXPECT_EQ(RunCli(dir, search).out, "t: Bad\x1b[2Jname\n");
    const auto onTerminal = [&](const std::string& args) {
        return Shell("script -qec \"LC_ALL=C '" + std::string(VAULTRY_CLI) + "' " + args +
                     "\" /dev/null");
    };
    const std::string terminalInfo = onTerminal(info);
    EXPECT_NE(terminalInfo.find("label: Bad\\x1b]0;pwned\\x07Label\r\n"), std::string::npos)
        << terminalInfo;
    EXPECT_NE(terminalInfo.find("note: n\\x1b[2J\r\n"), std::string::npos) << terminalInfo;
    EXPECT_EQ(terminalInfo.find('\x1b'), std::string::npos);
    EXPECT_EQ(onTerminal(search), "t: Bad\\x1b[2Jname\r"); // the terminal ends lines with CR LF

    // The duplicates name what the disks hold: a DEL and a C1 CSI, which a scan
    // keeps (it turns only bytes below 32 into '?'), escaped in the names and
    // paths on a terminal, not in the lines' own tabs.
    const std::string bad = "Bad\x7f\xc2\x9b"
                            "2Jname";
    const std::string shown = "Bad\\x7f\\xc2\\x9b2Jname";
    ASSERT_EQ(mkdir((dir / "root").c_str(), 0755), 0);
    vaultry::test::WriteFile(dir / ("root/" + bad), "abc");
    for (const char* catalog : {"A.txt", "B.txt"})
        ASSERT_EQ(RunCli(dir, "scan '" + dir / "root" + "' '" + dir / catalog + "'").status, 0);
    const std::string dups = "duplicates '" + dir / "A.txt" + "' '" + dir / "B.txt" + "'";
    EXPECT_EQ(RunCli(dir, dups).out, bad +
                                         ": 2 copies of 3 bytes (3 bytes), 3 bytes wasted\n\tA: /" +
                                         bad + "\n\tB: /" + bad + "\n");
    EXPECT_EQ(onTerminal(dups), shown +
                                    ": 2 copies of 3 bytes (3 bytes), 3 bytes wasted\r\n\tA: /" +
                                    shown + "\r\n\tB: /" + shown + "\r");
}

// The facts beside a catalog are input: a root that climbs out of the volume is
// refused with the key named, before anything is scanned or written.
TEST(Cli, UpdateRefusesARootOutsideTheVolume) {
    vaultry::test::TempDir dir;
    vaultry::test::WriteFile(dir / "c.txt", "a\r\n");
    vaultry::test::WriteFile(dir / "c.vol",
                             "label: X\nuuid: 1234-ABCD\nroot: /../../../../../etc\n");
    const Result r = RunCli(dir, "update '" + (dir / "c.txt") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("The volume facts beside " + (dir / "c.txt") + " (" + (dir / "c.vol") +
                              ") are refused: root: ",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(vaultry::test::ReadFile(dir / "c.txt"), "a\r\n");
}
