// Local stream sockets by folder and name: reached whatever the folder's length
// (an address holds 107 bytes of path), a stale file replaced, only the user let
// in, and nobody listening told apart.
#include "core/io/LocalSocket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultry {
namespace {

namespace fs = std::filesystem;

class LocalSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vaultry-socket-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    std::string m_root;
};

TEST_F(LocalSocketTest, ListensAndConnectsWhateverTheFolderLength) {
    const std::string name = "vaultry-instance-1000_0123456789abcdef";
    const std::string deep = m_root + "/" + std::string(60, 'a') + "/" + std::string(60, 'b');
    for (const std::string& folder : {m_root, deep}) {
        SCOPED_TRACE(folder.size() + 1 + name.size() > 107 ? "path over 107 bytes" : "short path");
        fs::create_directories(folder);
        // A file a crashed start left behind is replaced.
        std::ofstream(folder + "/" + name) << "stale";

        const int server = listenLocal(folder, name);
        ASSERT_GE(server, 0) << std::strerror(errno);
        struct stat st {};
        ASSERT_EQ(::lstat((folder + "/" + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode)) << "the socket lies in the folder";
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        const int client = connectLocal(folder, name);
        ASSERT_GE(client, 0) << std::strerror(errno);
        const int accepted = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(accepted, 0);
        EXPECT_EQ(peerUser(client), ::geteuid());
        EXPECT_EQ(peerUser(accepted), ::geteuid());
        ASSERT_EQ(::write(client, "show\n", 5), 5);
        char buffer[8] = {};
        ASSERT_EQ(::read(accepted, buffer, sizeof buffer), 5);
        EXPECT_EQ(std::string(buffer, 5), "show\n");
        ::close(accepted);
        ::close(client);
        ::close(server);
    }
}

TEST_F(LocalSocketTest, TellsWhenNobodyListens) {
    errno = 0;
    EXPECT_EQ(connectLocal(m_root, "missing"), -1);
    EXPECT_EQ(errno, ENOENT);

    // A socket file whose listener has gone.
    const int server = listenLocal(m_root, "gone");
    ASSERT_GE(server, 0);
    ::close(server);
    errno = 0;
    EXPECT_EQ(connectLocal(m_root, "gone"), -1);
    EXPECT_EQ(errno, ECONNREFUSED);

    // A folder that can't hold the socket.
    errno = 0;
    EXPECT_EQ(listenLocal(m_root + "/no-such-folder", "x"), -1);
    EXPECT_NE(errno, 0);
}

} // namespace
} // namespace vaultry
