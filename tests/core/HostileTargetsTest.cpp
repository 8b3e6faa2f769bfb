// What a write must never do, tried as a careful user and as a second local user
// would: sweep a device, a FIFO, a socket or a folder away for a regular file;
// follow another user's link in a shared folder; give a replaced file another
// owner or mode; fail to say that the facts could not be written.
#include "TestUtil.h"
#include "core/Errors.h"
#include "core/catalog/CatalogFormat.h"
#include "core/catalog/VolumeFacts.h"
#include "core/io/PathWalk.h"
#include "core/settings/IniFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vaultry;

namespace {

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Runs vaultry-cli with the arguments (shell words), after the shell words of
// before (a ulimit; "runuser -u USER --" to run it as that user).
CliRun RunCli(const test::TempDir& dir, const std::string& args, const std::string& before = {}) {
    const std::string out = dir / "stdout";
    const std::string err = dir / "stderr";
    const std::string cmd =
        before + " env LC_ALL=C '" + VAULTRY_CLI + "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(cmd.c_str());
    CliRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::ReadFile(out), test::ReadFile(err)};
    ::unlink(out.c_str());
    ::unlink(err.c_str());
    return r;
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// The names in a folder, sorted.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What tells one file system entry from another: its kind and inode.
std::pair<mode_t, ino_t> Identity(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {0, 0};
    return {st.st_mode & S_IFMT, st.st_ino};
}

bool MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path)
        return false;
    path.copy(address.sun_path, path.size());
    const bool made = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return made;
}

const char* const kFacts = "label: STICK\nuuid: 1234-ABCD\nfilesystem: vfat\nroot: /\n";

} // namespace

// Every writer replaces only a regular file or makes a new one: at a FIFO, a
// socket, a folder, a device (made in the test's folder, never a real one) or a
// link to one of them it says "not a regular file", and the node stays as it was,
// with nothing beside it: no temporary file, no facts beside a refused OUT.
TEST(HostileTargets, WritersReplaceOnlyRegularFiles) {
    test::TempDir dir;
    ASSERT_EQ(::mkdir((dir / "src").c_str(), 0755), 0);
    test::WriteFile(dir / "src/f", "x");
    test::WriteFile(dir / "cat.txt", "a\r\n\tb\r\n");
    const std::string nodes = dir / "nodes/";
    ASSERT_EQ(::mkdir(nodes.c_str(), 0755), 0);

    struct Kind {
        const char* name;
        std::function<bool(const std::string&)> make;
    };
    const std::vector<Kind> kinds = {
        {"fifo.txt", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
        {"socket.txt", MakeSocket},
        {"folder.txt", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }},
        // /dev/null's numbers, in the test's own folder; only root may make one.
        {"device.txt",
         [](const std::string& p) {
             return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         }},
        {"link.txt", [](const std::string& p) { return ::symlink("fifo.txt", p.c_str()) == 0; }},
    };
    for (const Kind& kind : kinds) {
        const std::string target = nodes + kind.name;
        if (!kind.make(target)) {
            ASSERT_STREQ(kind.name, "device.txt") << "only a device needs root";
            ASSERT_NE(::geteuid(), 0u);
            continue; // not as an unprivileged user: CI runs the suite as root first
        }
    }
    const std::vector<std::string> before = Listing(nodes);
    const std::string refused = ": not a regular file";
    CatalogTree tree;
    tree.addChild(kNoNode, "new");
    for (const std::string& name : before) {
        SCOPED_TRACE(name);
        const std::string target = nodes + name;
        const auto identity = Identity(target);
        const auto thrown = [](const std::function<void()>& write) {
            try {
                write();
            } catch (const VaultryError& e) {
                return std::string(e.what());
            }
            return std::string("no failure");
        };
        EXPECT_EQ(thrown([&] { saveToFile(tree, target); }),
                  "Cannot create file " + target + refused);
        EXPECT_EQ(thrown([&] { writeFacts(target, VolumeFacts()); }),
                  "Cannot create file " + target + refused);
        EXPECT_EQ(thrown([&] { IniFile(target).writeString("SETTINGS", "Width", "640"); }),
                  "Unable to write to " + target);

        const CliRun scan = RunCli(dir, "scan " + Quoted(dir / "src") + " " + Quoted(target));
        EXPECT_EQ(scan.status, 1);
        EXPECT_EQ(scan.out, "");
        EXPECT_EQ(scan.err, "Cannot create file " + target + refused + "\n");
        const CliRun load = RunCli(dir, "load " + Quoted(dir / "cat.txt") + " " + Quoted(target));
        EXPECT_EQ(load.status, 1);
        EXPECT_EQ(load.err, "Cannot create file " + target + refused + "\n");

        EXPECT_EQ(Identity(target), identity) << "the node stays as it was";
        EXPECT_EQ(Listing(nodes), before) << "nothing beside it: no facts, no temporary file";
    }
    // A FIFO where the facts go refuses the scan before it writes the catalog.
    ASSERT_EQ(::mkfifo((nodes + "fifo.vol").c_str(), 0644), 0);
    const CliRun facts = RunCli(dir, "scan " + Quoted(dir / "src") + " " + Quoted(nodes + "fifo"));
    EXPECT_EQ(facts.status, 1);
    EXPECT_EQ(facts.err, "Cannot create file " + nodes + "fifo.vol" + refused + "\n");
    EXPECT_FALSE(test::Exists(nodes + "fifo"));
}

// A replaced catalog and its facts keep their mode (and, replaced by root, their
// owner and group); new facts get the catalog's mode, so that an Update never
// makes private facts readable by all. Facts that can't be written after the
// catalog fail the command.
TEST(HostileTargets, ReplacedFilesKeepModeAndOwner) {
    test::TempDir dir;
    ASSERT_EQ(::mkdir((dir / "src").c_str(), 0755), 0);
    test::WriteFile(dir / "src/f", "x");
    const std::string catalog = dir / "c.txt";
    const std::string facts = dir / "c.vol";
    const auto mode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    const std::string scan = "scan " + Quoted(dir / "src") + " " + Quoted(catalog);
    ASSERT_EQ(RunCli(dir, scan, "umask 022;").status, 0);
    ASSERT_EQ(mode(facts), 0644u);
    ASSERT_EQ(::chmod(catalog.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(facts.c_str(), 0600), 0);
    ASSERT_EQ(RunCli(dir, scan, "umask 022;").status, 0);
    EXPECT_EQ(mode(catalog), 0600u);
    EXPECT_EQ(mode(facts), 0600u);
    ASSERT_EQ(::unlink(facts.c_str()), 0);
    ASSERT_EQ(::chmod(catalog.c_str(), 0640), 0);
    ASSERT_EQ(RunCli(dir, scan, "umask 022;").status, 0);
    EXPECT_EQ(mode(facts), 0640u) << "new facts take the catalog's mode";

    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(catalog.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(facts.c_str(), 65534, 65534), 0);
        ASSERT_EQ(RunCli(dir, scan).status, 0);
        for (const std::string& file : {catalog, facts}) {
            struct stat st {};
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 65534u) << file;
            EXPECT_EQ(st.st_gid, 65534u) << file;
            EXPECT_EQ(st.st_mode & 07777, 0640u) << file;
        }
        ASSERT_EQ(::chown(catalog.c_str(), 0, 0), 0);
        ASSERT_EQ(::chown(facts.c_str(), 0, 0), 0);
    }

    // A note too long for the file size limit: the catalog is written, the facts
    // can't be, and the command says so and fails.
    test::WriteFile(facts, std::string(kFacts) + "note: " + std::string(4096, 'n') + "\n");
    const CliRun limited = RunCli(dir, scan, "ulimit -f 2;");
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.out, "1 files and folders\n");
    EXPECT_EQ(limited.err, "Cannot create file " + facts + ": File too large\n");
    EXPECT_EQ(test::ReadFile(catalog), "f\r\n");
}

// The window's rule: a catalog (or its facts) that is a link is written through
// only where the link leads into the catalog folder, whoever owns the link; a
// path the user named on the command line may lead anywhere through the user's
// own links.
TEST(HostileTargets, WindowWritesThroughLinksOnlyIntoTheCatalogFolder) {
    test::TempDir dir;
    const std::string catalogs = dir / "Catalogs/";
    ASSERT_EQ(::mkdir(catalogs.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((catalogs + "store").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "elsewhere").c_str(), 0755), 0);
    LinkRules window;
    window.confineTo = catalogs;
    LinkRules commandLine = window;
    commandLine.ownLinksMayLeave = true;
    const struct {
        const char* what;
        const char* link;    // in Catalogs/
        const char* leadsTo; // as the link holds it; "@" for the test's folder
        bool windowWrites;
    } cases[] = {
        {"into a folder of the catalog folder", "Inside.txt", "store/inside.cat", true},
        {"out of the catalog folder", "Outside.txt", "../elsewhere/outside.cat", false},
        {"out and back in", "Back.txt", "../Catalogs/store/back.cat", true},
        {"an absolute link out", "Absolute.txt", "@elsewhere/absolute.cat", false},
    };
    CatalogTree tree;
    tree.addChild(kNoNode, "new");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string link = catalogs + c.link;
        const std::string leadsTo =
            c.leadsTo[0] == '@' ? dir.path() + (c.leadsTo + 1) : std::string(c.leadsTo);
        ASSERT_EQ(::symlink(leadsTo.c_str(), link.c_str()), 0);
        std::string error;
        try {
            saveToFile(tree, link, {}, nullptr, window);
        } catch (const VaultryError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.windowWrites
                             ? std::string()
                             : "Cannot create file " + link + ": " + kLinkLeadsOutOfFolder);
        std::string target;
        EXPECT_EQ(resolveSaveTarget(factsPathOf(link), target, &window), true)
            << "the facts beside the link are no link";
        EXPECT_NO_THROW(saveToFile(tree, link, {}, nullptr, commandLine)) << "the user's own link";
        EXPECT_EQ(test::ReadFile(link), "new\r\n");
    }
    EXPECT_EQ(Listing(dir / "elsewhere"),
              (std::vector<std::string>{"absolute.cat", "outside.cat"}));
}

namespace {

// Two local users made for the test (useradd) and removed after it, each with a
// folder of its own in the test's folder.
class TwoUsers {
public:
    explicit TwoUsers(const std::string& folder) {
        const std::string tag = std::to_string(::getpid() % 100000);
        for (const char* who : {"a", "b"}) {
            const std::string name = "vt23" + std::string(who) + tag;
            if (std::system(("useradd -M -N -s /bin/sh " + name + " 2>/dev/null").c_str()) != 0)
                return;
            m_users.push_back(name);
            const std::string home = folder + name;
            if (::mkdir(home.c_str(), 0700) != 0 ||
                std::system(("chown " + name + " '" + home + "'").c_str()) != 0)
                return;
        }
    }
    ~TwoUsers() {
        for (const std::string& name : m_users)
            (void)std::system(("userdel " + name + " 2>/dev/null").c_str());
    }
    TwoUsers(const TwoUsers&) = delete;
    TwoUsers& operator=(const TwoUsers&) = delete;

    [[nodiscard]] bool made() const { return m_users.size() == 2; }
    [[nodiscard]] const std::string& victim() const { return m_users[0]; }
    [[nodiscard]] const std::string& planter() const { return m_users[1]; }
    // Runs a shell command as the user; true when it succeeds.
    static bool As(const std::string& user, const std::string& command) {
        return std::system(("runuser -u " + user + " -- sh -c \"" + command + "\"").c_str()) == 0;
    }

private:
    std::vector<std::string> m_users;
};

} // namespace

// In a shared sticky folder (1777, as /tmp), another user has planted Foo.txt, a
// link to a file of the victim's, with plausible facts beside it. Whatever the
// victim runs on Foo.txt, nothing follows the link: the write is refused, the
// read too, the victim's file and trash stay as they were. The victim's own link
// there is followed; in a folder open to all but not sticky, the other user's
// link may not lead out of it; and a plain file of the other user's is not
// written over (its owner would change).
TEST(HostileTargets, PlantedLinksAreFollowedOnlyByTheRuleOfStickyFolders) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make two users (useradd) and run as them (runuser); CI "
                        "runs the suite as root first";
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    TwoUsers users(dir.path());
    if (!users.made())
        GTEST_SKIP() << "useradd could not make the two users";
    const std::string& a = users.victim();
    const std::string& b = users.planter();
    const std::string home = dir / a + "/";
    const std::string shared = dir / "shared/";
    const std::string open = dir / "open/";
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    ASSERT_TRUE(TwoUsers::As(a, "mkdir " + home + "src && touch " + home +
                                    "src/f && printf "
                                    "precious > " +
                                    home + "precious.txt && printf mine > " + home +
                                    "mine.txt && printf ours > " + open + "ours.txt"));
    ASSERT_TRUE(TwoUsers::As(b, "ln -s " + home + "precious.txt " + shared + "Foo.txt && ln -s " +
                                    home + "precious.txt " + open + "Foo.txt && ln -s ours.txt " +
                                    open + "Ours.txt && printf theirs > " + shared +
                                    "Theirs.txt && chmod 666 " + shared + "Theirs.txt"));
    test::WriteFile(dir / "facts", kFacts);
    ASSERT_TRUE(TwoUsers::As(b, "cp " + (dir / "facts") + " " + shared + "Foo.vol"));
    ASSERT_TRUE(TwoUsers::As(a, "ln -s " + home + "mine.txt " + shared + "Mine.txt"));

    const std::string asVictim = "runuser -u " + a + " -- env XDG_DATA_HOME=" + home + "data";
    const std::string src = Quoted(home + "src");
    const std::string planted = shared + "Foo.txt";
    const std::string link = ": " + std::string(kForeignLinkInSharedFolder) + "\n";
    struct Case {
        std::string args;
        std::string err;
    };
    const std::vector<Case> refusals = {
        {"scan " + src + " " + Quoted(planted), "Cannot create file " + planted + link},
        {"load " + Quoted(home + "mine.txt") + " " + Quoted(planted),
         "Cannot create file " + planted + link},
        {"update " + Quoted(planted), "Cannot create file " + planted + link},
        {"count " + Quoted(planted), "Cannot open file " + planted + link},
        {"scan " + src + " " + Quoted(open + "Foo.txt"),
         "Cannot create file " + open + "Foo.txt: " + kLinkLeadsOutOfFolder + "\n"},
        {"scan " + src + " " + Quoted(shared + "Theirs.txt"),
         "Cannot create file " + shared + "Theirs.txt: " + kAnotherUsersFile + "\n"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.args);
        const CliRun r = RunCli(dir, c.args, asVictim);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(test::ReadFile(home + "precious.txt"), "precious");
    EXPECT_EQ(test::ReadFile(shared + "Theirs.txt"), "theirs");
    EXPECT_FALSE(test::Exists(home + "data")) << "nothing went to the trash";
    EXPECT_EQ(Listing(shared),
              (std::vector<std::string>{"Foo.txt", "Foo.vol", "Mine.txt", "Theirs.txt"}));

    // The victim's own link, and the other user's link that stays in its folder.
    EXPECT_EQ(RunCli(dir, "scan " + src + " " + Quoted(shared + "Mine.txt"), asVictim).status, 0);
    EXPECT_EQ(test::ReadFile(home + "mine.txt"), "f\r\n");
    EXPECT_EQ(RunCli(dir, "scan " + src + " " + Quoted(open + "Ours.txt"), asVictim).status, 0);
    EXPECT_EQ(test::ReadFile(open + "ours.txt"), "f\r\n");
}
