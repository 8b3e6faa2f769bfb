// kill -9 at random moments of the save of a catalog of a million lines: the
// catalog is afterwards the old file or the new one, complete, never anything
// else, and the next save into the folder (vaultry-cli's, which clears what dead
// saves left first) leaves no temporary file.
//
// The suite runs a few rounds; VAULTRY_KILL_ROUNDS=N runs N, as the long run of
// docs/reliability.md does:
//   VAULTRY_KILL_ROUNDS=120 build/tests/core_tests --gtest_filter='KillDuringSave.*'
// It prints the tally: how many rounds kept the old catalog, how many had the new.
#include "core/catalog/CatalogFormat.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vaultry;

namespace {

// A thousand folders of 999 files each: a million lines, about 40 MB.
void AddMillionLines(CatalogTree& tree) {
    char name[64];
    for (int folder = 0; folder < 1000; ++folder) {
        std::snprintf(name, sizeof name, "Folder %04d", folder);
        const NodeId parent = tree.addChild(kNoNode, name);
        for (int file = 0; file < 999; ++file) {
            std::snprintf(name, sizeof name, "photo %04d-%03d taken on holiday.jpg", folder, file);
            tree.addChild(parent, name);
        }
    }
}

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

int Rounds() {
    const char* text = std::getenv("VAULTRY_KILL_ROUNDS");
    return text && std::atoi(text) > 0 ? std::atoi(text) : 8;
}

} // namespace

TEST(KillDuringSave, CatalogIsOldOrNewAndTheNextSaveLeavesNoTemporaryFile) {
    test::TempDir dir;
    CatalogTree tree;
    AddMillionLines(tree);
    ASSERT_EQ(tree.count(), 1000000);

    // The old catalog, and the new one as a save that is not interrupted writes it;
    // its duration sets the span the kills fall in.
    std::string oldBytes;
    for (int i = 0; i < 1000; ++i)
        oldBytes += "old entry " + std::to_string(i) + "\r\n";
    test::WriteFile(dir / "old.txt", oldBytes);
    // Timed as the rounds run it, in a child from fork to exit: the fork copies the
    // tree's page tables, which a save in this process would not count.
    const auto start = std::chrono::steady_clock::now();
    const pid_t saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        try {
            saveToFile(tree, dir / "new.txt", [] {});
        } catch (...) {
            _exit(3);
        }
        _exit(0);
    }
    int saved = 0;
    ASSERT_EQ(waitpid(saver, &saved, 0), saver);
    ASSERT_TRUE(WIFEXITED(saved) && WEXITSTATUS(saved) == 0);
    const auto saveTime = std::chrono::steady_clock::now() - start;
    const std::string newBytes = test::ReadFile(dir / "new.txt");
    ASSERT_GT(newBytes.size(), 20u << 20);

    ASSERT_EQ(mkdir((dir / "Catalogs").c_str(), 0755), 0);
    const std::string catalog = dir / "Catalogs/Disk.txt";
    test::WriteFile(catalog, oldBytes);
    const std::string nextSave = std::string("'") + VAULTRY_CLI + "' load '" + dir / "old.txt" +
                                 "' '" + catalog + "' >/dev/null";

    const int rounds = Rounds();
    // Fixed seed for reproducibility of the moments asked for; the save's own pace
    // varies from run to run all the same.
    std::mt19937 random(20240611);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(saveTime * 6 / 5);
    std::uniform_int_distribution<long> moment(0, span.count());
    int keptOld = 0;
    int becameNew = 0;
    int leftTemporary = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The window's save (with a poll, the flush on a second thread) and the
            // command line's (without) take turns.
            try {
                if (round % 2 == 0)
                    saveToFile(tree, catalog, [] {});
                else
                    saveToFile(tree, catalog);
            } catch (...) {
                _exit(3);
            }
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "the save failed";

        const std::string bytes = test::ReadFile(catalog);
        if (bytes == oldBytes) {
            ++keptOld;
        } else if (bytes == newBytes) {
            ++becameNew;
        } else {
            ADD_FAILURE() << "the catalog is neither the old file nor the new one: " << bytes.size()
                          << " bytes";
            break;
        }
        if (!HiddenNames(dir / "Catalogs").empty())
            ++leftTemporary;

        // The next save clears what the dead one left, and puts the old catalog back.
        ASSERT_EQ(std::system(nextSave.c_str()), 0);
        EXPECT_EQ(HiddenNames(dir / "Catalogs"), std::vector<std::string>());
        ASSERT_EQ(test::ReadFile(catalog), oldBytes);
    }
    std::printf("%d rounds of kill -9 within %.0f ms of the save's start: %d kept the old "
                "catalog, %d had the new one complete; %d left a temporary file, which the "
                "next save removed\n",
                rounds, double(span.count()) / 1000, keptOld, becameNew, leftTemporary);
    EXPECT_EQ(keptOld + becameNew, rounds);
}
