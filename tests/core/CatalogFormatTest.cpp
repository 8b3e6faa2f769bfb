#include "core/catalog/CatalogFormat.h"
#include "TestUtil.h"
#include "core/Errors.h"
#include "core/catalog/CatalogLines.h"
#include "core/io/FileIo.h"

#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace vaultry;

namespace {

using test::kExample;
using test::kExampleTree;
using test::Walk;

size_t FilesIn(const std::string& folder) {
    size_t n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.'))
                ++n;
        closedir(d);
    }
    return n;
}

// The number of hidden entries of the folder: a temporary file of a save is one.
size_t HiddenIn(const std::string& folder) {
    size_t n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] == '.' && std::string(e->d_name) != "." &&
                std::string(e->d_name) != "..")
                ++n;
        closedir(d);
    }
    return n;
}

// A catalog file's bytes, the tree its load gives ("level:name" per node, in
// order) and the load's error (empty: the load succeeds).
struct LoadCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> tree;
    std::string error;
};

// Loads each case's bytes from a file; a load that succeeds also counts as many
// lines as it made nodes.
template <size_t N> void expectLoads(const LoadCase (&cases)[N]) {
    test::TempDir dir;
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "c.txt";
        test::WriteFile(path, c.bytes);
        CatalogTree tree;
        std::string error;
        try {
            loadFromFile(tree, path);
        } catch (const VaultryError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(Walk(tree), c.tree);
        if (c.error.empty()) {
            EXPECT_EQ(countCatalogLines(path), tree.count());
        }
    }
}

} // namespace

TEST(CatalogFormat, LineRules) {
    const LoadCase cases[] = {
        {"empty file", "", {}, ""},
        {"the example", kExample, kExampleTree, ""},
        {"LF line ends", "Music\n\tLive\n\t\tb.mp3\n\ta.mp3\nreadme.txt\n", kExampleTree, ""},
        {"CR line ends", "Music\r\tLive\r\t\tb.mp3\r\ta.mp3\rreadme.txt\r", kExampleTree, ""},
        {"no final line end", "a\r\n\tb", {"0:a", "1:b"}, ""},
        {"LF CR is two line ends", "a\n\rb\r\n", {"0:a", "0:", "0:b"}, ""},
        {"empty line is a top-level node",
         "a\r\n\tb\r\n\r\nc\r\n",
         {"0:a", "1:b", "0:", "0:c"},
         ""},
        {"indented first line is top level", "\t\ta\r\n\tb\r\n\tc\r\n", {"0:a", "1:b", "1:c"}, ""},
        {"two deep first lines", "\t\ta\r\n\t\tb\r\n", {"0:a"}, "Invalid level (2) for item \"b\""},
        {"two levels deeper",
         "a\r\n\tb\r\n\t\t\tc\r\nd\r\n",
         {"0:a", "1:b"},
         "Invalid level (3) for item \"c\""},
        {"one blank counts as a level", "top\r\n x\r\n", {"0:top", "1:x"}, ""},
        {"two blanks fail", "top\r\n  x\r\n", {"0:top"}, "Invalid level (2) for item \"x\""},
        {"NUL ends the text", std::string("a\r\nb\0c\r\nd\r\n", 11), {"0:a", "0:b"}, ""},
        {"file starting with NUL", std::string("\0a\r\n", 4), {}, ""},
        {"trailing blanks kept", "a  \r\n", {"0:a  "}, ""},
        {"back to level 0 after all top nodes",
         "a\r\n\tb\r\n\t\tc\r\nd\r\n",
         {"0:a", "1:b", "2:c", "0:d"},
         ""},
        {"bytes that are not UTF-8", "\xff\xfe\r\n\t\xc3(\r\n", {"0:\xff\xfe", "1:\xc3("}, ""},
    };
    expectLoads(cases);
}

TEST(CatalogFormat, SaveGivesBackTheBytesItLoaded) {
    test::TempDir dir;
    test::WriteFile(dir / "in.txt", kExample);
    CatalogTree tree;
    loadFromFile(tree, dir / "in.txt");
    saveToFile(tree, dir / "out.txt");
    EXPECT_EQ(test::ReadFile(dir / "out.txt"), kExample);

    CatalogTree empty;
    saveToFile(empty, dir / "empty.txt");
    EXPECT_TRUE(test::Exists(dir / "empty.txt"));
    EXPECT_EQ(test::ReadFile(dir / "empty.txt"), "");
}

TEST(CatalogFormat, LineEndsSplitAcrossReadChunks) {
    // 5 + 4k bytes puts a CR as the last byte of the first 1 MiB read, and one
    // line longer than a whole read follows.
    std::string lines = "abc\r\n";
    for (int i = 0; i < 300000; ++i)
        lines += "xy\r\n";
    lines += std::string(3u << 20, 'L') + "\r\n" + "end";
    test::TempDir dir;
    test::WriteFile(dir / "big.txt", lines);
    ASSERT_EQ(lines[(1u << 20) - 1], '\r');
    CatalogTree tree;
    loadFromFile(tree, dir / "big.txt");
    EXPECT_EQ(tree.count(), 300003);
    EXPECT_EQ(countCatalogLines(dir / "big.txt"), 300003);
    EXPECT_EQ(tree.text(tree.nodeAtIndex(300001)).size(), 3u << 20);
    EXPECT_EQ(tree.text(tree.nodeAtIndex(300002)), "end");
}

// A last line without a line end that ends exactly where the file does, for files
// of whole pages and of a whole read part: nothing past the file's last byte is
// looked at, and the name is whole.
TEST(CatalogFormat, LastLineEndingAtAWholePageIsReadWhole) {
    test::TempDir dir;
    for (const size_t size : {size_t(4096), size_t(64) << 10, size_t(1) << 20}) {
        SCOPED_TRACE(size);
        std::string text;
        for (int i = 0; text.size() + 40 < size; ++i)
            text += std::string(size_t(i % 3), '\t') + "entry " + std::to_string(i) + "\r\n";
        text += std::string(size - text.size(), 'z');
        ASSERT_EQ(text.size(), size);
        test::WriteFile(dir / "pages.txt", text);
        CatalogTree tree;
        loadFromFile(tree, dir / "pages.txt");
        const NodeId last = tree.nodeAtIndex(uint32_t(tree.count() - 1));
        EXPECT_EQ(tree.text(last), std::string(text.substr(text.rfind('\n') + 1)));
        EXPECT_EQ(tree.level(last), 0u);
    }
}

TEST(CatalogFormat, CountAgreesWithTheLineSplitterOnRandomText) {
    // Random mixes of CR, LF, NUL and text, short ones and ones past the counter's
    // 64-byte blocks and the flushes of its byte-wide sums.
    std::mt19937 rng(7);
    const char alphabet[] = {'\r', '\n', 'a', '\t', 'b', '\r', '\n', '\0'};
    test::TempDir dir;
    for (int round = 0; round < 200; ++round) {
        std::string text(rng() % (round < 100 ? 300 : 9000), 'x');
        const int density = 1 + int(rng() % 8);
        for (char& c : text)
            c = alphabet[rng() % size_t(round % 3 == 0 ? 7 : density)];
        if (round % 5 == 0) // mostly line ends, to fill the counters
            for (char& c : text)
                c = "\r\n\n"[rng() % 3];
        test::WriteFile(dir / "r.txt", text);
        const int64_t expected = forEachCatalogLine(text, [](std::string_view) {});
        ASSERT_EQ(countCatalogLines(dir / "r.txt"), expected) << round;
    }
}

TEST(CatalogFormat, CountsReadsThatBeginWithALineEnd) {
    // The counter reads 64 KiB at a time; a read that begins with an LF looks at
    // the byte before it, the last one of the read before.
    const size_t chunk = size_t(64) << 10;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"LF as the first byte of the second read", std::string(chunk, 'a') + "\n"},
        {"CR LF split between two reads", std::string(chunk - 1, 'a') + "\r\n"},
        {"CR at a read's end, then a line", std::string(chunk - 1, 'a') + "\rb\n"},
        {"LF after an LF across the reads", std::string(chunk - 1, 'a') + "\n\n"},
        {"LF as the first byte of the file", "\nabc\n"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(dir / "c.txt", c.bytes);
        EXPECT_EQ(countCatalogLines(dir / "c.txt"),
                  forEachCatalogLine(c.bytes, [](std::string_view) {}));
    }
}

TEST(CatalogFormat, OpenFailuresLeaveTheTreeAlone) {
    test::TempDir dir;
    CatalogTree tree;
    tree.addChild(kNoNode, "kept");
    for (const std::string& path : {dir / "missing.txt", dir.path()}) {
        try {
            loadFromFile(tree, path);
            ADD_FAILURE() << "loaded " << path;
        } catch (const VaultryError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file " + path);
        }
        EXPECT_EQ(Walk(tree), std::vector<std::string>{"0:kept"});
        EXPECT_THROW((void)countCatalogLines(path), VaultryError);
    }
}

// A FIFO or a device named like a catalog is refused at once: it would block the
// reader for ever, or feed it without end.
TEST(CatalogFormat, OnlyRegularFilesAreRead) {
    test::TempDir dir;
    const std::string fifo = dir / "fifo.txt";
    const std::string zero = dir / "zero.txt";
    const std::string folder = dir / "folder.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    alarm(60); // a reader that blocks ends the test rather than hanging it
    for (const std::string& path : {fifo, zero, folder}) {
        SCOPED_TRACE(path);
        const std::string refused = "Cannot open file " + path;
        try {
            (void)countCatalogLines(path);
            ADD_FAILURE() << "counted";
        } catch (const VaultryError& e) {
            EXPECT_EQ(std::string(e.what()), refused);
        }
        CatalogTree tree;
        try {
            loadFromFile(tree, path);
            ADD_FAILURE() << "loaded";
        } catch (const VaultryError& e) {
            EXPECT_EQ(std::string(e.what()), refused);
        }
        try {
            (void)openCatalogFile(path);
            ADD_FAILURE() << "opened";
        } catch (const VaultryError& e) {
            EXPECT_EQ(std::string(e.what()), refused);
        }
    }
    alarm(0);
}

TEST(CatalogFormat, FailedSaveKeepsThePreviousCatalogAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    CatalogTree tree;
    for (int i = 0; i < 100000; ++i)
        tree.addChild(kNoNode, "entry number " + std::to_string(i));

    // A read-only catalog is not written over.
    const std::string ro = dir / "ro.txt";
    test::WriteFile(ro, "old\r\n");
    chmod(ro.c_str(), 0444);
    EXPECT_THROW(saveToFile(tree, ro), VaultryError);
    EXPECT_EQ(test::ReadFile(ro), "old\r\n");

    // A write that fails part-way (file size limit) leaves the old file whole.
    const std::string live = dir / "live.txt";
    test::WriteFile(live, "previous\r\n");
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    try {
        saveToFile(tree, live);
    } catch (const VaultryError& e) {
        error = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_NE(error.find("Cannot write file " + live), std::string::npos) << error;
    EXPECT_EQ(test::ReadFile(live), "previous\r\n");
    EXPECT_EQ(FilesIn(dir.path()), 2u); // ro.txt and live.txt, no temporary file

    // A folder that does not exist.
    try {
        saveToFile(tree, dir / "no/such.txt");
        ADD_FAILURE();
    } catch (const VaultryError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file " + dir / "no/such.txt" + ": No such file or directory");
    }

    // A successful save replaces the content and keeps the file's mode.
    chmod(live.c_str(), 0640);
    saveToFile(tree, live);
    struct stat st {};
    stat(live.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(countCatalogLines(live), 100000);
}

// A catalog name of 251 bytes makes a file name of 255 bytes, the most a Linux file
// system takes: the save writes it and replaces it, since its temporary file has a
// short name of its own, and leaves nothing else behind.
TEST(CatalogFormat, LongestFileNameIsWrittenAndReplaced) {
    test::TempDir dir;
    const std::string path = dir / (std::string(251, 'n') + ".txt");
    CatalogTree tree;
    tree.addChild(kNoNode, "first");
    saveToFile(tree, path);
    EXPECT_EQ(test::ReadFile(path), "first\r\n");
    tree.addChild(kNoNode, "second");
    saveToFile(tree, path);
    EXPECT_EQ(test::ReadFile(path), "first\r\nsecond\r\n");
    EXPECT_EQ(FilesIn(dir.path()), 1u);
}

// With a poll the save calls it as it writes (once per chunk at least), so the
// window serves events meanwhile; the file is the same as without.
TEST(CatalogFormat, SaveCallsThePollAsItWrites) {
    test::TempDir dir;
    CatalogTree tree;
    for (int i = 0; i < 100000; ++i)
        tree.addChild(kNoNode, "entry number " + std::to_string(i));
    int polls = 0;
    saveToFile(tree, dir / "polled.txt", [&] { ++polls; });
    saveToFile(tree, dir / "plain.txt");
    const std::string written = test::ReadFile(dir / "polled.txt");
    EXPECT_EQ(written, test::ReadFile(dir / "plain.txt"));
    EXPECT_GE(polls, int(written.size() / (64 * 1024)));
    EXPECT_EQ(FilesIn(dir.path()), 2u);
}

TEST(CatalogFormat, LinesLongerThanAReadKeepTheirBytes) {
    // A first line of 1 MiB less one byte puts its line end at the border of two
    // reads of any power-of-two size up to 1 MiB (the reads of a line start at
    // the line): a CR, LF or CR LF as the last byte of one read or split over
    // two, and a line end as the first byte of a read. An indent longer than a
    // read counts whole, for the first line (which is top level whatever its
    // indent) and for a line that is too deep.
    const size_t mib = size_t(1) << 20;
    const std::string longName(mib - 1, 'L');
    const LoadCase cases[] = {
        {"CR LF split over two reads", longName + "\r\n\tb\r\n", {"0:" + longName, "1:b"}, ""},
        {"CR alone at the end of a read", longName + "\rb\r\n", {"0:" + longName, "0:b"}, ""},
        {"LF at the end of a read", longName + "\n\tb\n", {"0:" + longName, "1:b"}, ""},
        {"CR LF starting a read", longName + "M\r\nb", {"0:" + longName + "M", "0:b"}, ""},
        {"LF CR over two reads is two line ends",
         longName + "\n\rb",
         {"0:" + longName, "0:", "0:b"},
         ""},
        {"no line end at all", longName + "MN", {"0:" + longName + "MN"}, ""},
        {"NUL inside a long line",
         longName + std::string("ab\0cd\r\n", 7),
         {"0:" + longName + "ab"},
         ""},
        {"indent longer than a read, first line",
         std::string(mib + 5, '\t') + "top\r\n\tb\r\n",
         {"0:top", "1:b"},
         ""},
        {"indent longer than a read, too deep",
         "a\r\n" + std::string(mib + 5, '\t') + "deep\r\nafter\r\n",
         {"0:a"},
         "Invalid level (" + std::to_string(mib + 5) + ") for item \"deep\""},
    };
    expectLoads(cases);
}

namespace {

// The nodes ("level:name") and the error the line rules give for a text, by the
// plain splitter: what a load must give however it reads the text.
std::pair<std::vector<std::string>, std::string> ReferenceLoad(const std::string& text) {
    std::vector<std::string> nodes;
    std::string error;
    size_t levelBefore = 0;
    forEachCatalogLine(text, [&](std::string_view line) {
        if (!error.empty())
            return;
        const size_t indent = indentOf(line);
        if (!nodes.empty() && indent > levelBefore + 1) {
            error = invalidLevelMessage(indent, line.substr(indent));
            return;
        }
        levelBefore = nodes.empty() ? 0 : indent;
        nodes.push_back(std::to_string(levelBefore) + ":" + std::string(line.substr(indent)));
    });
    return {nodes, error};
}

// A random catalog text: mostly lines one level below, beside or above the line
// before, now and then one too deep, names with blanks and bytes that are not
// UTF-8, every kind of line end, runs of empty lines, lines longer than many
// parts, and sometimes a NUL.
std::string RandomCatalogText(std::mt19937& rng, size_t lines) {
    std::string text;
    size_t level = 0;
    for (size_t i = 0; i < lines; ++i) {
        const unsigned kind = rng() % 100;
        size_t indent = level;
        if (kind < 30)
            indent = level + 1;
        else if (kind < 55 && level > 0)
            indent = rng() % level;
        else if (kind == 55)
            indent = level + 2 + rng() % 2; // too deep
        text.append(indent, rng() % 9 == 0 ? ' ' : '\t');
        const size_t length = kind == 58 ? 200 + rng() % 900 : kind < 62 ? 0 : rng() % 20;
        for (size_t c = 0; c < length; ++c)
            text.push_back("abc xyz._-\xff\xc3"[rng() % 12]);
        const char* ends[] = {"\r\n", "\n", "\r", "\n\r", "\r\n\r\n"};
        text.append(ends[rng() % 5]);
        level = indent;
    }
    if (rng() % 4 == 0)
        text.insert(rng() % text.size(), 1, '\0');
    if (rng() % 3 == 0) // no line end after the last line
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.pop_back();
    return text;
}

} // namespace

// A catalog read in many parts on several threads gives what the line rules
// give line by line: the same nodes, the same failing line, and, with an
// addition hook that stops the load, the nodes before it. A node added after
// the read builds on the tree as read.
TEST(CatalogFormat, ReadingInPartsGivesWhatTheLineRulesGive) {
    const uint64_t partBytes = detail::loadPartBytes;
    const char* threads = std::getenv("VAULTRY_THREADS");
    const std::string threadsBefore = threads ? threads : "";
    // As many threads as it takes to cut a text of a few KiB into parts of a few
    // lines each.
    ::setenv("VAULTRY_THREADS", "32", 1);
    test::TempDir dir;
    // Two or three parts of 64 bytes: what happens at their borders. Each text is
    // filled up to the parts' size with a last line.
    const auto filled = [](std::string head, size_t size) {
        head += std::string(size - head.size() - 2, 'q') + "\r\n";
        return head;
    };
    const std::string p62(62, 'p');
    const struct {
        const char* what;
        int parts;
        std::string text;
    } borders[] = {
        {"CR LF split between two parts", 2,
         filled("a\r\n" + std::string(60, 'p') + "\r\n\tb\r\n", 128)},
        {"the first line ending in a part too deep", 2,
         filled("a\r\n\t" + std::string(58, 'p') + "\r\n\t\t\tdeep\r\n", 128)},
        {"a line over a whole part", 3,
         filled("a\r\n\t" + std::string(150, 'L') + "\r\n\t\tb\r\n", 192)},
        {"a NUL in the first part", 2,
         filled("a\r\n" + std::string(20, 'p') + '\0' + "x\r\n", 128)},
        {"LF CR at the border", 2, filled(p62 + "p\n\rb\r\n", 128)},
        {"LF LF at the border", 2, filled(p62 + "p\n\n\tb\r\n", 128)},
        {"CR CR at the border", 2, filled(p62 + "p\r\r\tb\r\n", 128)},
    };
    detail::loadPartBytes = 64;
    for (const auto& c : borders) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.text.size(), size_t(64 * c.parts));
        ::setenv("VAULTRY_THREADS", std::to_string(c.parts).c_str(), 1);
        test::WriteFile(dir / "b.txt", c.text);
        const auto [expected, error] = ReferenceLoad(c.text);
        CatalogTree tree;
        std::string failure;
        try {
            loadFromFile(tree, dir / "b.txt");
        } catch (const VaultryError& e) {
            failure = e.what();
        }
        EXPECT_EQ(failure, error);
        EXPECT_EQ(Walk(tree), expected);
    }
    ::setenv("VAULTRY_THREADS", "32", 1);
    std::mt19937 rng(29);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const std::string text = RandomCatalogText(rng, 20 + rng() % 600);
        const auto [expected, error] = ReferenceLoad(text);
        test::WriteFile(dir / "c.txt", text);
        detail::loadPartBytes = round % 10 == 0 ? uint64_t(1) << 30 : 64 << (rng() % 3);
        CatalogTree tree;
        size_t stopAt = SIZE_MAX;
        std::vector<std::string> told; // what the hook saw of each node
        if (round % 3 == 0 && !expected.empty()) {
            stopAt = rng() % expected.size();
            tree.setAdditionHook([&tree, &told, stopAt](NodeId node) {
                told.push_back(std::to_string(tree.level(node)) + ":" +
                               std::string(tree.text(node)));
                if (node == stopAt)
                    throw OperationAborted();
            });
        }
        std::string failure;
        try {
            loadFromFile(tree, dir / "c.txt");
        } catch (const VaultryError& e) {
            failure = e.what();
        } catch (const OperationAborted&) {
            failure = "stopped";
        }
        tree.setAdditionHook(nullptr);
        if (stopAt != SIZE_MAX) {
            EXPECT_EQ(failure, "stopped");
            EXPECT_EQ(told, std::vector<std::string>(expected.begin(),
                                                     expected.begin() + long(stopAt) + 1));
            EXPECT_EQ(Walk(tree),
                      std::vector<std::string>(expected.begin(), expected.begin() + long(stopAt)));
            continue;
        }
        EXPECT_EQ(failure, error);
        ASSERT_EQ(Walk(tree), expected);
        uint32_t topLevel = 0;
        for (const std::string& node : expected)
            topLevel += node.rfind("0:", 0) == 0 ? 1 : 0;
        EXPECT_EQ(tree.childCount(kNoNode), topLevel);
        if (tree.count() > 0) {
            const NodeId last = NodeId(tree.count() - 1);
            tree.addChild(last, "added");
            EXPECT_EQ(tree.nodeAtIndex(tree.count() - 1), last + 1);
            EXPECT_EQ(tree.parent(last + 1), last);
            EXPECT_EQ(tree.text(last + 1), "added");
        }
    }
    detail::loadPartBytes = partBytes;
    if (threads)
        ::setenv("VAULTRY_THREADS", threadsBefore.c_str(), 1);
    else
        ::unsetenv("VAULTRY_THREADS");
}

TEST(CatalogFormat, LoadedStructureMatchesTheBuiltOne) {
    // A random tree built node by node, partly out of pre-order, saved and loaded:
    // the load derives parents, rows and children from the levels alone, and they
    // must be those of the tree as built.
    std::mt19937 rng(11);
    CatalogTree built;
    std::vector<NodeId> ids;
    for (int i = 0; i < 3000; ++i) {
        NodeId parent = kNoNode;
        if (!ids.empty() && rng() % 8 != 0) // mostly the latest nodes, now and then any
            parent = ids[rng() % 4 == 0 ? rng() % ids.size()
                                        : ids.size() - 1 - rng() % std::min<size_t>(ids.size(), 3)];
        ids.push_back(built.addChild(parent, "n" + std::to_string(i)));
    }
    test::TempDir dir;
    saveToFile(built, dir / "t.txt");
    CatalogTree loaded;
    loadFromFile(loaded, dir / "t.txt");
    ASSERT_EQ(Walk(loaded), Walk(built));
    for (int32_t i = 0; i < built.count(); ++i) {
        const NodeId b = built.nodeAtIndex(i);
        const NodeId l = loaded.nodeAtIndex(i);
        const NodeId bp = built.parent(b);
        const NodeId lp = loaded.parent(l);
        ASSERT_EQ(lp == kNoNode ? std::string() : std::string(loaded.text(lp)),
                  bp == kNoNode ? std::string() : std::string(built.text(bp)))
            << i;
        ASSERT_EQ(loaded.row(l), built.row(b)) << i;
        ASSERT_EQ(loaded.childCount(l), built.childCount(b)) << i;
        ASSERT_EQ(loaded.child(lp, loaded.row(l)), l) << i;
    }
    EXPECT_EQ(loaded.childCount(kNoNode), built.childCount(kNoNode));
}

// A catalog that is a symbolic link is saved into the file the link leads to: the
// link stays a link, the temporary file is made beside the target and renamed
// there, and the target keeps its mode. A target the save may not write over (no
// write bit, a folder, a loop of links) is refused and nothing changes.
TEST(CatalogFormat, SaveThroughALinkReplacesItsTarget) {
    struct LinkCase {
        const char* what;
        // (link, where it leads); "@/..." is an absolute path into the test's folder
        std::vector<std::pair<std::string, std::string>> links;
        std::string target;       // the file written, or ""
        const char* refused = ""; // why, when nothing is written
    };
    const std::vector<LinkCase> cases = {
        {"absolute link", {{"Catalogs/Disk.txt", "@/store/disk.cat"}}, "store/disk.cat"},
        {"relative link", {{"Catalogs/Disk.txt", "../store/disk.cat"}}, "store/disk.cat"},
        {"chain of links through a linked folder",
         {{"Catalogs/Disk.txt", "../via/middle.txt"},
          {"via", "store"},
          {"store/middle.txt", "disk.cat"}},
         "store/disk.cat"},
        {"dangling link", {{"Catalogs/Disk.txt", "../store/new.cat"}}, "store/new.cat"},
        {"read-only target",
         {{"Catalogs/Disk.txt", "../store/ro.cat"}},
         "",
         "the file is read-only"},
        {"link to a folder", {{"Catalogs/Disk.txt", "../store"}}, "", "not a regular file"},
        {"loop of links",
         {{"Catalogs/Disk.txt", "Loop.txt"}, {"Catalogs/Loop.txt", "Disk.txt"}},
         "",
         "Too many levels of symbolic links"},
    };
    CatalogTree tree;
    tree.addChild(kNoNode, "new");
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        ASSERT_EQ(mkdir((dir / "Catalogs").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "store").c_str(), 0755), 0);
        test::WriteFile(dir / "store/disk.cat", "old\r\n");
        chmod((dir / "store/disk.cat").c_str(), 0640);
        test::WriteFile(dir / "store/ro.cat", "old\r\n");
        chmod((dir / "store/ro.cat").c_str(), 0444);
        for (const auto& [link, leadsTo] : c.links) {
            const std::string to = leadsTo.starts_with('@') ? dir / leadsTo.substr(2) : leadsTo;
            ASSERT_EQ(symlink(to.c_str(), (dir / link).c_str()), 0) << link;
        }
        const std::string path = dir / "Catalogs/Disk.txt";
        std::string error;
        try {
            saveToFile(tree, path);
        } catch (const VaultryError& e) {
            error = e.what();
        }
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
        if (c.target.empty()) {
            EXPECT_EQ(error, "Cannot create file " + path + ": " + c.refused);
            EXPECT_EQ(test::ReadFile(dir / "store/ro.cat"), "old\r\n");
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(test::ReadFile(dir / c.target), "new\r\n");
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.target == "store/disk.cat" ? 0640u : newFileMode());
        }
        EXPECT_EQ(HiddenIn(dir / "Catalogs") + HiddenIn(dir / "store"), 0u)
            << "no temporary file is left";
    }
}

// A save would change nothing exactly when the file holds the tree's bytes: the
// same names in the same order, CR LF, nothing after; a file written with other
// line ends, another order, a name's case changed, a line more or less, a file
// longer than one read chunk with one byte changed, or a missing file differ.
TEST(CatalogFormat, FileHoldsTreeOnlyForTheSameBytes) {
    test::TempDir dir;
    CatalogTree tree;
    const NodeId docs = tree.addChild(kNoNode, "Docs");
    tree.addChild(docs, "a.txt");
    tree.addChild(kNoNode, "b.txt");
    const std::string path = dir / "c.txt";
    const std::pair<const char*, bool> cases[] = {
        {"Docs\r\n\ta.txt\r\nb.txt\r\n", true},       {"Docs\n\ta.txt\nb.txt\n", false},
        {"b.txt\r\nDocs\r\n\ta.txt\r\n", false},      {"docs\r\n\ta.txt\r\nb.txt\r\n", false},
        {"Docs\r\n\ta.txt\r\nb.txt\r\nc\r\n", false}, {"Docs\r\n\ta.txt\r\n", false},
        {"Docs\r\n\ta.txt\r\nb.txt\r\n\r\n", false},
    };
    for (const auto& [text, same] : cases) {
        test::WriteFile(path, text);
        EXPECT_EQ(fileHoldsTree(tree, path), same) << text;
    }
    EXPECT_FALSE(fileHoldsTree(tree, dir / "missing.txt"));

    CatalogTree big;
    for (int i = 0; i < 40000; ++i)
        big.addChild(kNoNode, "entry number " + std::to_string(i));
    saveToFile(big, path);
    EXPECT_TRUE(fileHoldsTree(big, path));
    std::string bytes = test::ReadFile(path);
    bytes[bytes.size() - 100] = 'X';
    test::WriteFile(path, bytes);
    EXPECT_FALSE(fileHoldsTree(big, path));
}
