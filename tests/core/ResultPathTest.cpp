// The path of a search result's node, read backwards from its line in the catalog
// file, held to the path of the same node in the tree the loader builds.
#include "core/search/ResultPath.h"

#include "TestUtil.h"
#include "core/catalog/CatalogFormat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace vaultry;

namespace {

// The path of every node of the loaded file, in line order, as the tree shows it.
std::vector<std::string> TreePaths(const std::string& path) {
    CatalogTree tree;
    loadFromFile(tree, path);
    std::vector<std::string> paths;
    for (NodeId node = tree.firstNode(); node != kNoNode; node = tree.next(node)) {
        std::vector<std::string_view> names;
        for (NodeId n = node; n != kNoNode; n = tree.parent(n))
            names.push_back(tree.text(n));
        std::string text = "..";
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            text += "/" + std::string(*it);
        paths.push_back(text);
    }
    return paths;
}

// Where each line of the text starts.
std::vector<uint64_t> LineOffsets(const std::string& text) {
    std::vector<uint64_t> offsets;
    forEachCatalogLine(text, [&](std::string_view line) {
        offsets.push_back(uint64_t(line.data() - text.data()));
    });
    return offsets;
}

FileStamp StampOf(const std::string& path) {
    FileStamp stamp;
    (void)openCatalogFile(path, &stamp);
    return stamp;
}

// A random catalog: each line at most one level deeper than the one before, now
// and then far deeper chains, long runs of siblings (ancestors far back), blank
// indentation, empty top-level lines and every kind of line end.
std::string RandomCatalog(std::mt19937& random, size_t lines) {
    const char* ends[] = {"\r\n", "\n", "\r"};
    const int endKind = int(random() % 4); // 3: mixed
    std::string text;
    size_t level = 0;
    for (size_t i = 0; i < lines; ++i) {
        const unsigned step = random() % 100;
        if (i == 0)
            level = 0;
        else if (step < 30)
            ++level;
        else if (step < 45)
            level = random() % (level + 1);
        // else a sibling
        if (step == 99 && i > 0) {
            // An empty line: a top-level node, which the next line may go under.
            text += ends[endKind == 3 ? random() % 3 : size_t(endKind)];
            level = random() % 2;
        }
        text.append(level, random() % 50 == 0 ? ' ' : '\t');
        text += "n" + std::to_string(i);
        if (random() % 7 == 0)
            text += " a b";
        text += ends[endKind == 3 ? random() % 3 : size_t(endKind)];
    }
    return text;
}

TEST(ResultPath, AgreesWithTheLoadedTreeOnRandomCatalogs) {
    std::mt19937 random(2718);
    test::TempDir dir;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string text = RandomCatalog(random, 20 + random() % 400);
        if (round % 10 == 0) {
            // A deep chain (the scan past eight levels) under a top-level folder
            // whose children reach far beyond one read of the walk.
            std::string deep = "Top\r\n";
            for (int i = 0; i < 40000; ++i)
                deep += "\tsibling-" + std::to_string(i) + "\r\n";
            for (int d = 1; d <= 30; ++d)
                deep += std::string(size_t(d), '\t') + "level-" + std::to_string(d) + "\r\n";
            text = deep + text;
        }
        const std::string path = dir / "r.txt";
        test::WriteFile(path, text);
        const std::vector<std::string> expected = TreePaths(path);
        const std::vector<uint64_t> offsets = LineOffsets(text);
        ASSERT_EQ(expected.size(), offsets.size());
        const FileStamp stamp = StampOf(path);
        for (size_t i = 0; i < offsets.size(); ++i) {
            // Every line of the small ones, a sample of the big ones.
            if (offsets.size() > 1000 && i % 97 != 0 && i + 40 < offsets.size())
                continue;
            ASSERT_EQ(nodePathAt(path, stamp, offsets[i]), expected[i]) << "line " << i;
            // The node's index is its line's: the jump selects node i for line i
            // (each call reads up to the line: fewer of them in the big ones).
            if (offsets.size() <= 1000 || i % 997 == 0 || i + 3 >= offsets.size()) {
                ASSERT_EQ(lineIndexAt(path, stamp, offsets[i]), int64_t(i)) << "line " << i;
            }
        }
    }
}

// The line count before a result reads the file in parts (a megabyte is a whole
// number of them): a CR LF split between two of them ends one line, a CR alone at
// the end of one ends one too.
TEST(ResultPath, CountsTheLinesBeforeAResultAcrossReads) {
    test::TempDir dir;
    const std::string path = dir / "big.txt";
    constexpr size_t kRead = size_t(1) << 20;
    for (const std::string end : {"\r\n", "\r", "\n"}) {
        SCOPED_TRACE(end == "\r\n" ? "CR LF" : end == "\r" ? "CR" : "LF");
        // Lines of 100 bytes up to the edge, then one whose line end starts at the
        // last byte of the first read.
        std::string text;
        while (text.size() + 100 < kRead - 1)
            text += std::string(99 - end.size() + 1, 'x') + end;
        text += std::string(kRead - 1 - text.size(), 'y') + end + "after\r\nlast\r\n";
        ASSERT_TRUE(text[kRead - 1] == end[0]);
        test::WriteFile(path, text);
        const std::vector<uint64_t> offsets = LineOffsets(text);
        const FileStamp stamp = StampOf(path);
        for (size_t i = offsets.size() - 3; i < offsets.size(); ++i)
            EXPECT_EQ(lineIndexAt(path, stamp, offsets[i]), int64_t(i)) << "line " << i;
    }
}

// The load notes where every 65536th line starts; counted from those marks, the
// line of an offset is the same as counted from the start. The text mixes the
// line ends and holds lines longer than the loader's buffer around the marks.
TEST(ResultPath, CountsFromTheMarksOfTheLoad) {
    test::TempDir dir;
    const std::string path = dir / "marked.txt";
    const char* ends[] = {"\r\n", "\n", "\r"};
    std::string text;
    for (int64_t i = 0; i < 3 * kLineMarkStride + 100; ++i) {
        const bool longLine = i % kLineMarkStride == 0 || i % kLineMarkStride == 1;
        text += (i % 3 == 0 ? "\t" : "") + std::string(longLine ? 200000 : 3, 'a' + char(i % 26));
        text += ends[i % 3];
    }
    test::WriteFile(path, text);
    CatalogTree tree;
    std::vector<LineMark> marks;
    FileStamp stamp;
    loadFromFile(tree, path, &stamp, &marks);
    const std::vector<uint64_t> offsets = LineOffsets(text);
    ASSERT_EQ(int64_t(offsets.size()), 3 * kLineMarkStride + 100);
    ASSERT_EQ(marks.size(), 4u);
    for (size_t k = 0; k < marks.size(); ++k) {
        EXPECT_EQ(marks[k].line, int64_t(k) * kLineMarkStride);
        EXPECT_EQ(marks[k].offset, offsets[size_t(marks[k].line)]) << "mark " << k;
    }
    for (const int64_t line :
         {int64_t(0), int64_t(1), kLineMarkStride - 1, kLineMarkStride, kLineMarkStride + 1,
          2 * kLineMarkStride + 7, int64_t(offsets.size()) - 1}) {
        EXPECT_EQ(lineIndexAt(path, stamp, offsets[size_t(line)], {}, &marks), line);
        EXPECT_EQ(lineIndexAt(path, stamp, offsets[size_t(line)]), line);
    }
}

TEST(ResultPath, TellsTheLoadersRulesApart) {
    const struct {
        const char* what;
        std::string text;
        int line;
        std::string path;
    } cases[] = {
        {"top-level line", "Music\r\n\tLive\r\nreadme.txt\r\n", 2, "../readme.txt"},
        {"first line", "Music\r\n\tLive\r\n", 0, "../Music"},
        {"nested", "Music\r\n\tLive\r\n\t\tb.mp3\r\n\ta.mp3\r\n", 3, "../Music/a.mp3"},
        {"indented first line is top level", "\t\ta\r\n\tb\r\n\t\tc\r\n", 2, "../a/b/c"},
        {"a blank counts as a level", "top\r\n x\r\n", 1, "../top/x"},
        {"LF CR: an empty top-level line between", "a\r\n\tb\n\r\tc\r\n", 3, "..//c"},
        {"trailing blanks kept", "a  \r\n\tb \r\n", 1, "../a  /b "},
        {"no line end at the end", "a\r\n\tb", 1, "../a/b"},
        {"under an empty line", "a\r\n\r\n\tb\r\n", 2, "..//b"},
        {"after an empty line's child", "a\r\n\r\n\tb\r\nc\r\n", 3, "../c"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "c.txt";
        test::WriteFile(path, c.text);
        const uint64_t offset = LineOffsets(c.text).at(size_t(c.line));
        EXPECT_EQ(nodePathAt(path, StampOf(path), offset), c.path);
    }
}

TEST(ResultPath, NothingWhenTheLineOrTheFileIsNotWhatWasSearched) {
    test::TempDir dir;
    const std::string path = dir / "c.txt";
    const std::string text = "Music\r\n\tLive\r\n";
    test::WriteFile(path, text);
    const FileStamp stamp = StampOf(path);
    ASSERT_EQ(nodePathAt(path, stamp, 7), "../Music/Live");
    for (const uint64_t offset : {uint64_t(2), uint64_t(6), uint64_t(text.size()), uint64_t(99)}) {
        EXPECT_EQ(nodePathAt(path, stamp, offset), std::nullopt) << offset;
        EXPECT_EQ(lineIndexAt(path, stamp, offset), std::nullopt) << offset;
    }

    // The catalog replaced since the search (same bytes, another file).
    const std::string other = dir / "other.txt";
    test::WriteFile(other, text);
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    EXPECT_EQ(nodePathAt(path, stamp, 7), std::nullopt);
    EXPECT_EQ(lineIndexAt(path, stamp, 7), std::nullopt);
    EXPECT_EQ(nodePathAt(path, StampOf(path), 7), "../Music/Live");
    EXPECT_EQ(lineIndexAt(path, StampOf(path), 7), 1);

    // Gone.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_EQ(nodePathAt(path, stamp, 7), std::nullopt);
}

} // namespace
