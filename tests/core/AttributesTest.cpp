// Sizes, dates and kinds: what the scan reads against find(1), the attributes
// file as one pair with its catalog (never read for another content, also after
// kill -9), the hash that names the catalog, and the duplicates against a plain
// reference.
#include "core/catalog/CatalogAttributes.h"
#include "core/catalog/CatalogFormat.h"
#include "core/catalog/Duplicates.h"
#include "core/catalog/TreeChanges.h"
#include "core/io/ContentHash.h"
#include "core/scan/ScanPasses.h"
#include "core/text/Collator.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vaultry;

namespace {

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

// The path below the root of every node, "a/b/c".
std::vector<std::string> NodePaths(const CatalogTree& tree) {
    std::vector<std::string> paths;
    std::vector<std::string> stack;
    for (NodeId n = tree.firstNode(); n != kNoNode; n = tree.next(n)) {
        stack.resize(tree.level(n));
        std::string path;
        for (const std::string& part : stack)
            path += part + "/";
        path += tree.text(n);
        paths.push_back(path);
        stack.emplace_back(tree.text(n));
    }
    return paths;
}

CatalogTree& ScanInto(CatalogTree& tree, const std::string& root) {
    ScanOptions options;
    options.collator = &Collator::userLocale();
    ScanRecord record;
    (void)countEntries(root, options, &record);
    addFolderToTree(tree, root, kNoNode, &record);
    return tree;
}

// A tree of n files in folders of ten, with sizes and times from the seed.
void MakeTree(CatalogTree& tree, int n, unsigned seed) {
    std::mt19937 random(seed);
    NodeId folder = kNoNode;
    for (int i = 0; i < n; ++i) {
        if (i % 10 == 0) {
            folder = tree.addChild(kNoNode, "folder " + std::to_string(i / 10));
            tree.setAttributes(folder, {EntryKind::Folder, 0, 1600000000 + int64_t(i)});
        }
        const NodeId file = tree.addChild(folder, "file " + std::to_string(i) + ".dat");
        tree.setAttributes(
            file, {EntryKind::File, random() % 100000, int64_t(1500000000 + random() % 100000000)});
    }
    tree.sumFolderSizes();
}

std::vector<EntryAttributes> AttributesOf(const CatalogTree& tree) {
    std::vector<EntryAttributes> all;
    for (NodeId n = tree.firstNode(); n != kNoNode; n = tree.next(n))
        all.push_back(tree.attributes(n));
    return all;
}

} // namespace

// XXH64 with seed 0, as xxhsum -H64 computes it, however the bytes come in.
TEST(ContentHash, IsXxh64OfTheBytes) {
    const struct {
        size_t length; // of "abcd...z" repeated
        const char* hash;
    } cases[] = {{0, "ef46db3751d8e999"},   {1, "d24ec4f1a98c6e5b"},  {3, "44bc2cf5ad770999"},
                 {4, "de0327b0d25d92cc"},   {8, "3ad351775b4634b7"},  {31, "f7d421c242541ac9"},
                 {32, "4da6cbe536cf55c7"},  {33, "9ac581034b031f72"}, {100, "79c9fa152bb53c71"},
                 {1000, "94b86db9a16d86a9"}};
    for (const auto& c : cases) {
        std::string bytes;
        for (size_t i = 0; i < c.length; ++i)
            bytes.push_back(char('a' + i % 26));
        EXPECT_EQ(hashText(ContentHash::of(bytes)), c.hash) << c.length;
        ContentHash pieces;
        for (size_t i = 0; i < bytes.size(); i += 7)
            pieces.add(std::string_view(bytes).substr(i, 7));
        EXPECT_EQ(hashText(pieces.value()), c.hash) << c.length << " in pieces";
    }
}

// Every entry's kind, size and time as find -printf tells them; a folder's size
// is the sum of the sizes below it; an empty folder is a folder.
TEST(Attributes, ScanReadsWhatFindTells) {
    test::TempDir dir;
    const std::string root = dir / "root";
    const std::string setup =
        "mkdir -p '" + root + "/Music/Live' '" + root + "/Empty Folder' '" + root +
        "/lost+found' && cd '" + root + "' && head -c 14364160 /dev/zero > Music/Live/b.mp3 && " +
        "printf hello > Music/a.mp3 && truncate -s 5000000000 sparse.img && " +
        "ln -s Music/a.mp3 link && mkfifo pipe && : > empty.txt && " +
        "touch -h -d '2001-02-03 04:05:06 UTC' link && " +
        "touch -d '1969-07-20 20:17:40 UTC' Music/a.mp3 && " +
        "touch -d '2038-01-19 03:14:08 UTC' sparse.img && " +
        "touch -d '2020-03-04 05:06:07 UTC' 'Empty Folder' Music/Live";
    ASSERT_EQ(std::system(setup.c_str()), 0);
    // find's view: path, size, whole seconds, type.
    std::map<std::string, std::string> expected;
    std::istringstream listed(
        Output("cd '" + root + "' && find . -mindepth 1 -printf '%P\\t%s\\t%T@\\t%y\\n'"));
    for (std::string line; std::getline(listed, line);) {
        const size_t tab = line.find('\t');
        expected[line.substr(0, tab)] = line.substr(tab + 1);
    }
    ASSERT_EQ(expected.size(), 10u);

    CatalogTree tree;
    ScanInto(tree, root);
    ASSERT_TRUE(tree.hasAttributes());
    const std::vector<std::string> paths = NodePaths(tree);
    ASSERT_EQ(paths.size(), expected.size());
    std::map<std::string, uint64_t> folderSums;
    for (NodeId n = 0; n < NodeId(tree.count()); ++n) {
        const EntryAttributes a = tree.attributes(n);
        const std::string& path = paths[n];
        ASSERT_TRUE(expected.count(path)) << path;
        std::istringstream fields(expected[path]);
        std::string size, time, type;
        std::getline(fields, size, '\t');
        std::getline(fields, time, '\t');
        std::getline(fields, type, '\t');
        const char kinds[] = {'f', 'd', 'l', 'p'};
        EXPECT_EQ(std::string(1, kinds[int(a.kind)]), type) << path;
        // %T@ is seconds with a fraction; the whole seconds round down.
        EXPECT_EQ(a.modified, int64_t(std::floor(std::stod(time)))) << path;
        if (a.kind != EntryKind::Folder) {
            EXPECT_EQ(a.size, std::stoull(size)) << path;
        }
        // The sum every folder should have: what lies anywhere below it.
        for (size_t cut = path.find('/'); a.kind != EntryKind::Folder && cut != std::string::npos;
             cut = path.find('/', cut + 1))
            folderSums[path.substr(0, cut)] += a.size;
    }
    for (NodeId n = 0; n < NodeId(tree.count()); ++n) {
        if (tree.attributes(n).kind == EntryKind::Folder) {
            EXPECT_EQ(tree.attributes(n).size, folderSums[paths[n]]) << paths[n];
        }
    }
    // The catalog file is the same whether or not the tree has attributes.
    saveToFile(tree, dir / "with.txt");
    EXPECT_TRUE(saveCatalogAndAttributes(tree, dir / "pair.txt"));
    EXPECT_EQ(test::ReadFile(dir / "pair.txt"), test::ReadFile(dir / "with.txt"));
    EXPECT_EQ(test::ReadFile(dir / "pair.txt"),
              "Empty Folder\r\nlost+found\r\nMusic\r\n\tLive\r\n\t\tb.mp3\r\n\ta.mp3\r\n"
              "empty.txt\r\nlink\r\npipe\r\nsparse.img\r\n");
}

// Loaded back, a pair gives the attributes it was saved with; attributes that
// don't belong to the catalog beside them are never taken, whatever changed.
TEST(Attributes, OnlyTheCatalogTheyWereWrittenForTakesThem) {
    test::TempDir dir;
    CatalogTree tree;
    MakeTree(tree, 1000, 7);
    const std::string catalog = dir / "Disk.txt";
    ASSERT_TRUE(saveCatalogAndAttributes(tree, catalog));
    ASSERT_EQ(attributesPathOf(catalog), dir / "Disk.atr");
    // A 1M-entry catalog's attributes are a few MB: here a few bytes an entry.
    struct stat st {};
    ASSERT_EQ(stat((dir / "Disk.atr").c_str(), &st), 0);
    EXPECT_LT(st.st_size, 12 * tree.count() + 400);

    CatalogTree loaded;
    ASSERT_TRUE(loadCatalogWithAttributes(loaded, catalog));
    EXPECT_EQ(AttributesOf(loaded), AttributesOf(tree));
    const std::optional<AttributesSummary> summary = attributesOfCatalog(catalog);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->files, 1000);
    EXPECT_EQ(summary->folders, 100);

    const std::string bytes = test::ReadFile(catalog);
    const std::string attributes = test::ReadFile(dir / "Disk.atr");
    const struct {
        const char* what;
        std::string catalog;
        std::string attributes;
    } cases[] = {
        // Same size and line count: a name changed for one of the same length.
        {"another name of the same length",
         std::string(bytes).replace(bytes.find("file 5.dat"), 10, "file X.dat"), attributes},
        {"a line more", bytes + "new.txt\r\n", attributes},
        {"the attributes cut short", bytes, attributes.substr(0, attributes.size() - 3)},
        {"a byte more in the attributes", bytes, attributes + "x"},
        {"another format", bytes,
         std::string(attributes).replace(attributes.find("attributes 1"), 12, "attributes 2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(dir / "Other.txt", c.catalog);
        test::WriteFile(dir / "Other.atr", c.attributes);
        CatalogTree other;
        EXPECT_FALSE(loadCatalogWithAttributes(other, dir / "Other.txt"));
        EXPECT_FALSE(other.hasAttributes());
        EXPECT_GT(other.count(), 0);
        std::vector<EntryAttributes> found;
        EXPECT_FALSE(attributesAtOffsets(dir / "Other.txt", {0}, found));
    }
    // A copy of the pair under another name is the same catalog.
    test::WriteFile(dir / "Copy.txt", bytes);
    test::WriteFile(dir / "Copy.atr", attributes);
    CatalogTree copy;
    EXPECT_TRUE(loadCatalogWithAttributes(copy, dir / "Copy.txt"));
    // Lines found by their offsets, as a search finds them.
    std::vector<EntryAttributes> found;
    const uint64_t second = bytes.find("\r\n") + 2;
    ASSERT_TRUE(attributesAtOffsets(dir / "Copy.txt", {0, second}, found));
    EXPECT_EQ(found[0], tree.attributes(0));
    EXPECT_EQ(found[1], tree.attributes(1));
    EXPECT_FALSE(attributesAtOffsets(dir / "Copy.txt", {second + 1}, found)); // no line there
}

// Sizes and times of every length their numbers take in the file (one byte to
// ten, times far apart either way, times unknown), read back exactly, whichever
// entry the file ends with, and whether the file is decoded in one run or in
// parts on several threads.
TEST(Attributes, NumbersOfEveryLengthReadBackExactly) {
    test::TempDir dir;
    std::vector<EntryAttributes> values;
    for (unsigned bits = 0; bits <= 64; bits += 7) {
        const uint64_t size = bits == 0 ? 0 : bits >= 64 ? UINT64_MAX : (uint64_t(1) << bits) - 1;
        values.push_back({EntryKind::File, size, 1700000000});
        values.push_back({EntryKind::Other, size + 1, kNoTime});
        values.push_back({EntryKind::Link, size, -int64_t(size >> 2) - 1});
        values.push_back({EntryKind::File, size >> 1, INT64_MAX});
        values.push_back({EntryKind::File, 128, INT64_MIN + 1});
    }
    const uint64_t savedPartEntries = detail::attributesPartEntries;
    for (const uint64_t partEntries : {savedPartEntries, uint64_t(3)}) {
        detail::attributesPartEntries = partEntries;
        // The file ends after each of its first entries in turn, so that the last
        // entries come both well inside what is read and at its very end.
        for (size_t count = 1; count <= values.size(); count += 7) {
            SCOPED_TRACE(testing::Message() << count << " entries, parts of " << partEntries);
            CatalogTree tree;
            for (size_t i = 0; i < count; ++i) {
                const NodeId node = tree.addChild(kNoNode, "entry " + std::to_string(i));
                tree.setAttributes(node, values[i]);
            }
            const std::string catalog = dir / "Numbers.txt";
            ASSERT_TRUE(saveCatalogAndAttributes(tree, catalog));
            CatalogTree loaded;
            ASSERT_TRUE(loadCatalogWithAttributes(loaded, catalog));
            EXPECT_EQ(AttributesOf(loaded), AttributesOf(tree));
            std::vector<EntryAttributes> found;
            ASSERT_TRUE(attributesAtOffsets(catalog, {0}, found));
            EXPECT_EQ(found[0], values[0]);
        }
    }
    detail::attributesPartEntries = savedPartEntries;
}

// Where the parts start is checked by decoding them: a start that is off makes
// the file damaged and passed over; a line that can't be read leaves the
// entries to be decoded one after the other.
TEST(Attributes, PartStartsThatAreOffAreNeverTaken) {
    test::TempDir dir;
    const uint64_t savedPartEntries = detail::attributesPartEntries;
    detail::attributesPartEntries = 64;
    CatalogTree tree;
    MakeTree(tree, 1000, 3);
    const std::string catalog = dir / "Parts.txt";
    ASSERT_TRUE(saveCatalogAndAttributes(tree, catalog));
    detail::attributesPartEntries = savedPartEntries;
    const std::string attributes = test::ReadFile(dir / "Parts.atr");
    const size_t line = attributes.find("\npart-starts: ");
    ASSERT_NE(line, std::string::npos);
    const size_t first = attributes.find(' ', line + 15) + 1; // the first part's offset
    const std::string offset = attributes.substr(first, attributes.find(':', first) - first);
    const struct {
        const char* what;
        std::string attributes;
        bool taken;
    } cases[] = {
        {"as written", attributes, true},
        {"a start one byte off",
         std::string(attributes)
             .replace(first, offset.size(), std::to_string(std::stoull(offset) + 1)),
         false},
        {"a line that can't be read", std::string(attributes).replace(first - 1, 1, "x"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(dir / "Parts.atr", c.attributes);
        CatalogTree loaded;
        EXPECT_EQ(loadCatalogWithAttributes(loaded, catalog), c.taken);
        if (c.taken) {
            EXPECT_EQ(AttributesOf(loaded), AttributesOf(tree));
        }
        EXPECT_EQ(loaded.count(), tree.count());
    }
}

// kill -9 at random moments of the save of a pair: the catalog is the old one or
// the new one, and whatever attributes a load takes are that catalog's own.
TEST(Attributes, KillDuringTheSaveOfThePairNeverMixesThem) {
    test::TempDir dir;
    CatalogTree before;
    MakeTree(before, 200000, 1);
    CatalogTree after;
    MakeTree(after, 200000, 2); // the same names, other sizes and times
    const std::string catalog = dir / "Disk.txt";
    ASSERT_TRUE(saveCatalogAndAttributes(before, catalog));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(saveCatalogAndAttributes(after, dir / "timing.txt"));
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
        (std::chrono::steady_clock::now() - start) * 3 / 2);
    const std::vector<EntryAttributes> oldAttributes = AttributesOf(before);
    const std::vector<EntryAttributes> newAttributes = AttributesOf(after);
    // Changed in size, so the catalog tells which one is there.
    CatalogTree grown;
    MakeTree(grown, 200001, 3);
    const std::string grownBytes = [&] {
        saveToFile(grown, dir / "grown.txt");
        return test::ReadFile(dir / "grown.txt");
    }();

    std::mt19937 random(20261216); // fixed seed for reproducibility of the moments
    std::uniform_int_distribution<long> moment(0, span.count());
    int sawOld = 0;
    int sawNew = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Every other round the new pair has the very same catalog bytes (an
        // Update that changed only sizes and times), the others a grown one.
        const CatalogTree& next = round % 2 == 0 ? after : grown;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            (void)saveCatalogAndAttributes(next, catalog);
            _exit(0);
        }
        usleep(useconds_t(moment(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        CatalogTree loaded;
        const bool with = loadCatalogWithAttributes(loaded, catalog);
        if (test::ReadFile(catalog) == grownBytes) {
            ++sawNew;
            if (with) {
                EXPECT_EQ(AttributesOf(loaded), AttributesOf(grown));
            }
        } else {
            ASSERT_EQ(loaded.count(), before.count());
            ASSERT_TRUE(with); // the same bytes: old or new attributes, both its own
            const std::vector<EntryAttributes> got = AttributesOf(loaded);
            EXPECT_TRUE(got == oldAttributes || got == newAttributes);
            got == newAttributes ? ++sawNew : ++sawOld;
        }
        // Back to the old pair for the next round.
        ASSERT_TRUE(saveCatalogAndAttributes(before, catalog));
    }
    std::printf("kill -9 during the pair's save: %d rounds had the old pair, %d the new\n", sawOld,
                sawNew);
}

// Changed sizes and times show as "* path"; a folder whose content changed is
// not itself counted; a tree without attributes counts no changes.
TEST(Attributes, ChangeReportListsEntriesWhoseSizeOrTimeChanged) {
    CatalogTree before;
    CatalogTree after;
    for (CatalogTree* tree : {&before, &after}) {
        const NodeId photos = tree->addChild(kNoNode, "Photos");
        tree->setAttributes(photos, {EntryKind::Folder, 0, 100});
        tree->setAttributes(tree->addChild(photos, "a.jpg"), {EntryKind::File, 10, 100});
        tree->setAttributes(tree->addChild(photos, "b.jpg"), {EntryKind::File, 20, 100});
        tree->setAttributes(tree->addChild(kNoNode, "notes.txt"), {EntryKind::File, 5, 100});
    }
    after.setAttributes(2, {EntryKind::File, 21, 100});  // b.jpg grew
    after.setAttributes(3, {EntryKind::File, 5, 200});   // notes.txt touched
    after.setAttributes(0, {EntryKind::Folder, 0, 300}); // the folder's own time
    before.sumFolderSizes();
    after.sumFolderSizes();
    const TreeChanges changes = compareTrees(before, after);
    EXPECT_EQ(changes.added, 0);
    EXPECT_EQ(changes.removed, 0);
    EXPECT_EQ(changes.changed, 2);
    EXPECT_EQ(changes.list, "* /Photos/b.jpg\r\n* /notes.txt\r\n");

    CatalogTree namesOnly;
    const NodeId photos = namesOnly.addChild(kNoNode, "Photos");
    namesOnly.addChild(photos, "a.jpg");
    namesOnly.addChild(photos, "b.jpg");
    namesOnly.addChild(kNoNode, "notes.txt");
    EXPECT_TRUE(compareTrees(namesOnly, after).none());
}

// The duplicates of three catalogs against a plain reference: every (name, size)
// held by more than one file, largest waste first; the same name with another
// size is no duplicate, and neither are empty files, folders or links.
TEST(Attributes, DuplicatesAgreeWithAPlainReference) {
    test::TempDir dir;
    std::mt19937 random(99);
    std::vector<std::string> files;
    std::map<std::pair<std::string, uint64_t>, std::vector<std::string>> reference;
    for (int c = 0; c < 3; ++c) {
        CatalogTree tree;
        for (int f = 0; f < 20; ++f) {
            const NodeId folder = tree.addChild(kNoNode, "dir" + std::to_string(f));
            tree.setAttributes(folder, {EntryKind::Folder, 0, 1});
            for (int i = 0; i < 30; ++i) {
                // Few names and sizes, so that many collide by chance.
                const std::string name = "n" + std::to_string(random() % 40);
                const uint64_t size = random() % 6; // 0: an empty file
                const EntryKind kind = random() % 10 == 0 ? EntryKind::Link : EntryKind::File;
                tree.setAttributes(tree.addChild(folder, name), {kind, size, 5});
                if (kind == EntryKind::File && size > 0)
                    reference[{name, size}].push_back("C" + std::to_string(c) + ": /dir" +
                                                      std::to_string(f) + "/" + name);
            }
        }
        // Planted: the same name and size in two catalogs; the same name with
        // another size.
        if (c < 2)
            tree.setAttributes(tree.addChild(kNoNode, "holiday.mp4"),
                               {EntryKind::File, 14364160, 5});
        else
            tree.setAttributes(tree.addChild(kNoNode, "holiday.mp4"),
                               {EntryKind::File, 14364161, 5});
        tree.sumFolderSizes();
        files.push_back(dir / ("C" + std::to_string(c) + ".txt"));
        ASSERT_TRUE(saveCatalogAndAttributes(tree, files.back()));
    }
    reference[{"holiday.mp4", 14364160}] = {"C0: /holiday.mp4", "C1: /holiday.mp4"};
    // A catalog without attributes is passed over and named.
    test::WriteFile(dir / "Plain.txt", "holiday.mp4\r\n");
    files.push_back(dir / "Plain.txt");

    DuplicateOptions options;
    options.keepTrees = true;
    options.threads = 2;
    const DuplicateSearch found = findDuplicates(files, options);
    EXPECT_EQ(found.withoutAttributes, std::vector<uint32_t>{3});
    struct Expected {
        uint64_t wasted;
        uint64_t size;
        std::string name;
        std::vector<std::string> members;
    };
    std::vector<Expected> expected;
    for (const auto& [key, members] : reference) {
        if (members.size() > 1)
            expected.push_back({key.second * (members.size() - 1), key.second, key.first, members});
    }
    std::sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) {
        return a.wasted != b.wasted ? a.wasted > b.wasted
                                    : (a.size != b.size ? a.size > b.size : a.name < b.name);
    });
    ASSERT_EQ(found.groups.size(), expected.size());
    EXPECT_EQ(found.groups.front().name, "holiday.mp4");
    for (size_t g = 0; g < expected.size(); ++g) {
        const DuplicateGroup& group = found.groups[g];
        EXPECT_EQ(group.name, expected[g].name);
        EXPECT_EQ(group.size, expected[g].size);
        std::vector<std::string> members;
        for (uint32_t m = group.firstMember; m < group.firstMember + group.memberCount; ++m) {
            const DuplicateMember& member = found.members[m];
            members.push_back("C" + std::to_string(member.catalog) + ": " +
                              memberPath(found, member));
            // The offset is where the member's line starts in its file.
            const std::string text = test::ReadFile(files[member.catalog]);
            std::string line =
                text.substr(member.offset, text.find("\r\n", member.offset) - member.offset);
            line.erase(0, line.find_first_not_of('\t'));
            EXPECT_EQ(line, group.name);
        }
        EXPECT_EQ(members, expected[g].members) << group.name << " " << group.size;
    }
}

// A catalog that can't be read fails the search with the first such catalog in
// the order given, whichever thread met it first; an abort from the poll passes
// on once the threads have ended.
TEST(Attributes, DuplicatesTellTheFirstUnreadableCatalogAndStopOnAbort) {
    test::TempDir dir;
    CatalogTree tree;
    tree.setAttributes(tree.addChild(kNoNode, "a.bin"), {EntryKind::File, 3, 5});
    ASSERT_TRUE(saveCatalogAndAttributes(tree, dir / "Good.txt"));
    std::vector<std::string> files;
    for (int i = 0; i < 12; ++i)
        files.push_back(i % 4 == 0 ? dir / ("Missing" + std::to_string(i) + ".txt")
                                   : dir / "Good.txt");
    DuplicateOptions options;
    options.threads = 4;
    try {
        (void)findDuplicates(files, options);
        ADD_FAILURE() << "no failure";
    } catch (const VaultryError& e) {
        EXPECT_NE(std::string(e.what()).find(dir / "Missing0.txt"), std::string::npos) << e.what();
    }
    files.assign(12, dir / "Good.txt");
    options.poll = [] { throw OperationAborted(); };
    EXPECT_THROW((void)findDuplicates(files, options), OperationAborted);
    options.poll = nullptr;
    EXPECT_EQ(findDuplicates(files, options).members.size(), 12u);
}
