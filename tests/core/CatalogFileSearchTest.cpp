// Reading catalog files for the search: blocks of whole lines through a small
// buffer, parts of a file read apart, the search of many files by several
// threads in the order of a search one file after the other, and special files.
#include "core/search/CatalogFileSearch.h"
#include "core/search/LineBlockReader.h"
#include "core/search/ResultLine.h"

#include "TestUtil.h"
#include "core/Errors.h"
#include "core/text/Ascii.h"
#include "core/text/ByteScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <ostream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace vaultry;

namespace {

// A line of a text and the offset where it starts.
using Line = std::pair<uint64_t, std::string>;

// The non-empty lines of a catalog text with their offsets, by the plain line
// splitter: what the readers must agree with. (An empty line matches no search
// term, and a reader may show the LF of a CR LF split between two blocks as one.)
std::vector<Line> LinesOf(const std::string& text) {
    std::vector<Line> lines;
    forEachCatalogLine(text, [&](std::string_view line) {
        if (!line.empty())
            lines.emplace_back(uint64_t(line.data() - text.data()), std::string(line));
    });
    return lines;
}

// A random catalog-like text: short lines with every line end, some long lines,
// and now and then a NUL.
std::string RandomText(std::mt19937& random, size_t size, bool withNul) {
    std::string text;
    while (text.size() < size) {
        const unsigned kind = random() % 100;
        if (kind < 3) {
            text.append(100 + random() % 400, 'L'); // longer than the small buffers
        } else {
            text.append(random() % 4, '\t');
            for (size_t n = random() % 12; n > 0; --n)
                text.push_back("abcLIBxyz -"[random() % 11]);
        }
        text += std::vector<const char*>{"\r\n", "\n", "\r", "\n\r"}[random() % 4];
        if (withNul && random() % 400 == 0)
            text.push_back('\0');
    }
    return text;
}

class FileFixture : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = m_dir / name;
        test::WriteFile(path, bytes);
        return path;
    }
    test::TempDir m_dir;
};

using LineBlockReaderTest = FileFixture;

// The file cut into ranges at random offsets and read range by range, each
// through a small buffer: every line comes exactly once, at its offset, and the
// text ends at the first NUL.
TEST_F(LineBlockReaderTest, RangesTogetherGiveEveryLineOnce) {
    std::mt19937 random(31337); // fixed seed: a failure can be replayed
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string text = RandomText(random, 50 + random() % 3000, round % 3 == 0);
        const std::string path = write("r.txt", text);
        std::vector<uint64_t> cuts{0};
        for (size_t n = random() % 6; n > 0; --n)
            cuts.push_back(random() % (text.size() + 2));
        std::sort(cuts.begin(), cuts.end());
        cuts.push_back(LineBlockReader::kToTheEnd);
        const size_t chunk = size_t(1) << (4 + random() % 6); // 16 to 512 bytes

        const FileHandle fd = openCatalogFile(path);
        std::vector<Line> lines;
        std::vector<char> buffer; // kept from range to range, as a thread keeps it
        for (size_t r = 0; r + 1 < cuts.size(); ++r) {
            LineBlockReader reader(fd.get(), path, buffer, cuts[r], cuts[r + 1], chunk);
            std::string_view block;
            uint64_t offset = 0;
            while (reader.next(block, offset)) {
                ASSERT_FALSE(block.empty());
                ASSERT_LE(offset + block.size(), text.size());
                ASSERT_EQ(block, std::string_view(text).substr(offset, block.size()));
                ASSERT_EQ(block.find('\0'), std::string_view::npos);
                const std::string copy(block);
                for (const Line& line : LinesOf(copy)) {
                    // Each line starts inside its range.
                    EXPECT_GE(offset + line.first, cuts[r]);
                    EXPECT_LT(offset + line.first, cuts[r + 1]);
                    lines.emplace_back(offset + line.first, line.second);
                }
            }
            if (reader.endedAtNul())
                break; // the text ended: no later range holds any of it
        }
        EXPECT_EQ(lines, LinesOf(text));
    }
}

// A line ten times the buffer's size comes whole, in one block.
TEST_F(LineBlockReaderTest, ALineLongerThanTheBufferComesWhole) {
    const std::string longLine(5000, 'x');
    const std::string text = "a\r\n" + longLine + "\r\nb";
    const std::string path = write("long.txt", text);
    const FileHandle fd = openCatalogFile(path);
    std::vector<char> buffer;
    LineBlockReader reader(fd.get(), path, buffer, 0, LineBlockReader::kToTheEnd, 500);
    std::string_view block;
    uint64_t offset = 0;
    std::vector<Line> lines;
    while (reader.next(block, offset)) {
        EXPECT_LE(block.size(), longLine.size() + 4);
        for (const Line& line : LinesOf(std::string(block)))
            lines.emplace_back(offset + line.first, line.second);
    }
    EXPECT_EQ(lines, (std::vector<Line>{{0, "a"}, {3, longLine}, {5005, "b"}}));
    EXPECT_FALSE(reader.endedAtNul());
}

// ---------------------------------------------------------------------------
// The search of many files

struct Found {
    size_t file;
    uint64_t offset;
    std::string line;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << f.file << "@" << f.offset << ":" << f.line;
}

// What a search one file after the other finds, by the plain line splitter.
std::vector<Found> Reference(const std::vector<std::string>& texts, const std::string& term) {
    std::vector<Found> found;
    const std::string folded = foldAsciiText(term);
    for (size_t f = 0; f < texts.size(); ++f)
        for (const Line& line : LinesOf(texts[f]))
            if (foldAsciiText(line.second).find(folded) != std::string::npos)
                found.push_back({f, line.first, line.second});
    return found;
}

class SearchFilesTest : public FileFixture {
protected:
    // Searches the files with the threads; collects what the hooks hand on and
    // checks that onFile names each file once, in order, before its lines.
    std::vector<Found> search(
        const std::vector<std::string>& paths, const std::string& term, int threads,
        const CatalogSearcher::PollFn& poll = [] {}) {
        std::vector<Found> found;
        size_t current = SIZE_MAX;
        size_t nextFile = 0;
        CatalogFileSearchHooks hooks;
        hooks.onFile = [&](size_t file, const FileStamp& stamp) {
            EXPECT_EQ(file, nextFile++);
            struct stat st {};
            EXPECT_EQ(stat(paths[file].c_str(), &st), 0);
            EXPECT_EQ(stamp.inode, uint64_t(st.st_ino));
            EXPECT_EQ(stamp.size, uint64_t(st.st_size));
            current = file;
        };
        hooks.onLines = [&](FoundBatch& lines) {
            EXPECT_FALSE(lines.empty());
            for (size_t i = 0; i < lines.size(); ++i)
                found.push_back({current, lines.offset(i), std::string(lines.text(i))});
        };
        hooks.poll = poll;
        searchCatalogFiles(CatalogSearcher(term), paths, threads, hooks);
        return found;
    }

    // The bytes of a search whose threads lay the lines out as result lines, each
    // ended by "\n", as vaultry-cli writes them.
    std::string resultBytes(const std::vector<std::string>& paths, const std::string& term,
                            int threads) {
        std::string bytes;
        CatalogFileSearchHooks hooks;
        for (size_t i = 0; i < paths.size(); ++i)
            hooks.layout.resultNames.push_back("Disk " + std::to_string(i));
        hooks.layout.lineEnd = "\n";
        hooks.onLines = [&](FoundBatch& lines) {
            // Every line's text is where the batch says, its line end after it.
            for (size_t i = 0; i < lines.size(); ++i)
                EXPECT_EQ(lines.bytes().substr(lines.lines()[i].begin + lines.lines()[i].size, 1),
                          "\n");
            bytes.append(lines.bytes());
            FoundBatch other;
            other.swapLines(lines);
        };
        hooks.poll = [] {};
        searchCatalogFiles(CatalogSearcher(term), paths, threads, hooks);
        return bytes;
    }
};

// Small files, big files read in several parts by several threads, NUL bytes in
// the first and in a later part: the lines come as a search one file after the
// other finds them, with their offsets. Both block scans take part.
TEST_F(SearchFilesTest, ThreadsFindWhatOneFileAfterTheOtherFinds) {
    std::mt19937 random(4242);
    std::vector<std::string> texts;
    for (int i = 0; i < 12; ++i)
        texts.push_back(RandomText(random, 1 + random() % 5000, i % 4 == 0));
    // Files of several parts: one whole, one with a NUL in its second part, one
    // with a NUL in its first part (the later parts are searched and dropped).
    const size_t big = (size_t(8) << 20) * 2 + 12345;
    for (int i = 0; i < 3; ++i) {
        std::string text = RandomText(random, big, false);
        if (i == 1)
            text[(size_t(8) << 20) + 777] = '\0';
        if (i == 2)
            text[4096] = '\0';
        texts.insert(texts.begin() + 4 + 3 * i, std::move(text));
    }
    texts.push_back("");
    std::vector<std::string> paths;
    for (size_t i = 0; i < texts.size(); ++i)
        paths.push_back(write("Disk" + std::to_string(i) + ".txt", texts[i]));

    const std::vector<Found> expected = Reference(texts, "lib");
    ASSERT_GT(expected.size(), 1000u);
    std::string expectedBytes; // the result lines: catalog, ": ", the line without TABs
    for (const Found& f : expected) {
        appendResultLine(expectedBytes, "Disk " + std::to_string(f.file), f.line);
        expectedBytes += "\n";
    }
    const bool avx2 = detail::useAvx2;
    for (const bool wide : {true, false}) {
        detail::useAvx2 = wide && avx2;
        for (const int threads : {1, 2, 3}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + (wide ? ", AVX2" : ""));
            EXPECT_EQ(search(paths, "LIB", threads), expected);
            EXPECT_EQ(resultBytes(paths, "LIB", threads), expectedBytes);
        }
    }
    detail::useAvx2 = avx2;
}

// A file that can't be opened ends the search there: the lines of the files
// before it come first, none of the files after it.
TEST_F(SearchFilesTest, StopsAtTheFirstFileThatDoesNotOpen) {
    const std::string a = write("A.txt", "lib1\r\n");
    const std::string c = write("C.txt", "lib3\r\n");
    const std::string missing = m_dir / "Missing.txt";
    const std::string fifo = m_dir / "Fifo.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    alarm(60); // a FIFO that blocks ends the test rather than hanging it
    for (const std::string& bad : {missing, fifo}) {
        for (const int threads : {1, 2}) {
            SCOPED_TRACE(bad + ", threads " + std::to_string(threads));
            std::vector<std::string> lines;
            CatalogFileSearchHooks hooks;
            hooks.onLines = [&](FoundBatch& found) {
                for (size_t i = 0; i < found.size(); ++i)
                    lines.emplace_back(found.text(i));
            };
            hooks.poll = [] {};
            try {
                searchCatalogFiles(CatalogSearcher("lib"), {a, bad, c, a}, threads, hooks);
                ADD_FAILURE() << "no error";
            } catch (const VaultryError& e) {
                EXPECT_EQ(std::string(e.what()), "Cannot open file " + bad);
            }
            EXPECT_EQ(lines, std::vector<std::string>{"lib1"});
        }
    }
    alarm(0);
}

// A poll that throws stops the search: what was handed on is the start of the
// whole result, and the threads end with the call.
TEST_F(SearchFilesTest, AThrowingPollStopsTheThreads) {
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "\t\tlib-" + std::to_string(i) + "\r\n";
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i)
        paths.push_back(write("D" + std::to_string(i) + ".txt", text));
    const std::vector<Found> all = search(paths, "lib", 1);
    for (const int threads : {1, 2, 4}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        // The calling thread polls per file and per part of a file, and with one
        // thread also as it scans: the poll halfway through a whole search throws.
        int pollsOfAll = 0;
        CatalogFileSearchHooks counting;
        counting.onLines = [](FoundBatch&) {};
        counting.poll = [&] { ++pollsOfAll; };
        counting.idlePoll = [] {};
        searchCatalogFiles(CatalogSearcher("lib"), paths, threads, counting);
        ASSERT_GE(pollsOfAll, 6);
        int polls = 0;
        std::vector<Found> before;
        size_t current = 0;
        CatalogFileSearchHooks hooks;
        hooks.onFile = [&](size_t file, const FileStamp&) { current = file; };
        hooks.onLines = [&](FoundBatch& lines) {
            for (size_t i = 0; i < lines.size(); ++i)
                before.push_back({current, lines.offset(i), std::string(lines.text(i))});
        };
        hooks.poll = [&] {
            if (++polls == pollsOfAll / 2)
                throw OperationAborted();
        };
        hooks.idlePoll = [] {}; // how often the threads keep it waiting varies
        EXPECT_THROW(searchCatalogFiles(CatalogSearcher("lib"), paths, threads, hooks),
                     OperationAborted);
        ASSERT_GT(before.size(), 0u);
        ASSERT_LT(before.size(), all.size());
        EXPECT_TRUE(std::equal(before.begin(), before.end(), all.begin()));
    }
}

TEST(CatalogFileSearch, ComesFromTheEnvironmentOrTheProcessors) {
    const char* saved = std::getenv("VAULTRY_THREADS");
    const std::string old = saved ? saved : "";
    const struct {
        const char* value;
        int expected; // 0: the processor count, at most 8
    } cases[] = {{"1", 1}, {"3", 3}, {"64", 64}, {"0", 0}, {"65", 0}, {"two", 0}, {"2x", 0}};
    const int processors = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("VAULTRY_THREADS", c.value, 1);
        EXPECT_EQ(searchThreadCount(), c.expected == 0 ? processors : c.expected);
    }
    if (saved)
        setenv("VAULTRY_THREADS", old.c_str(), 1);
    else
        unsetenv("VAULTRY_THREADS");
}

} // namespace
