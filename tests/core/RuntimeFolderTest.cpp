// The runtime folder of the lock file and the socket: $XDG_RUNTIME_DIR when it is
// the user's, else a private folder of the user's in the temp folder, else one in
// the user's cache folder when another user took the name in the temp folder.
#include "core/settings/RuntimeFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vaultry {
namespace {

namespace fs = std::filesystem;

// A user id that is not the one running the tests (nobody).
constexpr uid_t kOtherUser = 65534;

class RuntimeFolderTest : public ::testing::Test {
public: // the cases' set-up steps reach the folders
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vaultry-runtime-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_xdg = m_root + "/xdg";
        m_temp = m_root + "/tmp";
        m_cache = m_root + "/home/.cache";
        fs::create_directories(m_xdg);
        fs::create_directories(m_temp);
        fs::create_directories(m_root + "/home");
        m_inTemp = m_temp + "/vaultry-" + std::to_string(::geteuid());
    }
    void TearDown() override { fs::remove_all(m_root); }

    [[nodiscard]] std::string inCache() const {
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        return m_cache + "/vaultry-runtime-" + host;
    }

    static unsigned modeOf(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    std::string m_root, m_xdg, m_temp, m_cache, m_inTemp;
};

TEST_F(RuntimeFolderTest, ChoosesAFolderOnlyTheUserCanWrite) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        bool needsRoot; // chown to another user
        std::function<void(RuntimeFolderTest&)> setUp;
        std::string xdg;      // "XDG" stands for the test's runtime folder
        std::string expected; // "XDG", "TEMP", "CACHE", or "" for none
        std::string problem;  // a part of the reason given when none
    };
    const std::vector<Case> cases = {
        {"XDG_RUNTIME_DIR of the user's", false, {}, "XDG", "XDG", ""},
        {"no XDG_RUNTIME_DIR: made in the temp folder", false, {}, "", "TEMP", ""},
        {"relative XDG_RUNTIME_DIR", false, {}, "run/user", "TEMP", ""},
        {"missing XDG_RUNTIME_DIR", false, {}, "/nonexistent/run", "TEMP", ""},
        {"XDG_RUNTIME_DIR of another user", true,
         [](RuntimeFolderTest& t) { ASSERT_EQ(::chown(t.m_xdg.c_str(), kOtherUser, -1), 0); },
         "XDG", "TEMP", ""},
        {"the user's own folder, open to others: closed", false,
         [](RuntimeFolderTest& t) {
             fs::create_directory(t.m_inTemp);
             fs::permissions(t.m_inTemp, fs::perms(0777));
         },
         "", "TEMP", ""},
        {"another user made it first", true,
         [](RuntimeFolderTest& t) {
             fs::create_directory(t.m_inTemp);
             fs::permissions(t.m_inTemp, fs::perms(0777));
             ASSERT_EQ(::chown(t.m_inTemp.c_str(), kOtherUser, -1), 0);
         },
         "", "CACHE", ""},
        {"a link to a folder of the user's", false,
         [](RuntimeFolderTest& t) { fs::create_directory_symlink(t.m_xdg, t.m_inTemp); }, "",
         "CACHE", ""},
        {"a file of that name", false,
         [](RuntimeFolderTest& t) { std::ofstream(t.m_inTemp) << "x"; }, "", "CACHE", ""},
        {"both names taken", false,
         [](RuntimeFolderTest& t) {
             std::ofstream(t.m_inTemp) << "x";
             fs::create_directories(t.m_cache);
             std::ofstream(t.inCache()) << "x";
         },
         "", "", "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.needsRoot && !root) {
            std::printf("[ SKIPPED  ] %s: making a folder of another user needs root\n", c.what);
            continue;
        }
        if (c.setUp)
            c.setUp(*this);
        const RuntimeFolderChoice choice =
            chooseRuntimeFolder(c.xdg == "XDG" ? m_xdg : c.xdg, m_temp, m_cache);
        const std::string expected = c.expected == "XDG"     ? m_xdg
                                     : c.expected == "TEMP"  ? m_inTemp
                                     : c.expected == "CACHE" ? inCache()
                                                             : std::string();
        EXPECT_EQ(choice.path, expected);
        if (expected.empty()) {
            EXPECT_NE(choice.problem.find(c.problem), std::string::npos) << choice.problem;
            continue;
        }
        // The folder chosen is the user's, and private unless it is XDG_RUNTIME_DIR.
        struct stat st {};
        ASSERT_EQ(::lstat(choice.path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        if (c.expected != "XDG") {
            EXPECT_EQ(modeOf(choice.path), 0700u);
        }
    }
}

// A folder of another user is refused and left as it is.
TEST_F(RuntimeFolderTest, RefusesAnotherUsersFolderAndLeavesIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a folder of another user needs root (.ci/run runs as root)";
    fs::create_directory(m_inTemp);
    fs::permissions(m_inTemp, fs::perms(0777));
    ASSERT_EQ(::chown(m_inTemp.c_str(), kOtherUser, -1), 0);
    std::string why;
    EXPECT_FALSE(makePrivateFolder(m_inTemp, why));
    EXPECT_EQ(why, "The folder " + m_inTemp + " belongs to another user");
    struct stat st {};
    ASSERT_EQ(::stat(m_inTemp.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOtherUser);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
}

} // namespace
} // namespace vaultry
