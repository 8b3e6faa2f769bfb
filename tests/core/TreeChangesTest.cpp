#include "core/catalog/TreeChanges.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace vaultry;

namespace {

// A tree from an outline: one entry a line, indented one blank per level; a
// name ending in '/' is a folder (the slash is not part of it).
void BuildTree(CatalogTree& tree, const std::string& outline) {
    std::vector<NodeId> ancestors;
    size_t pos = 0;
    while (pos < outline.size()) {
        size_t end = outline.find('\n', pos);
        if (end == std::string::npos)
            end = outline.size();
        std::string line = outline.substr(pos, end - pos);
        pos = end + 1;
        const size_t level = line.find_first_not_of(' ');
        if (level == std::string::npos)
            continue;
        std::string name = line.substr(level);
        const bool folder = name.size() > 1 && name.back() == '/';
        if (folder)
            name.pop_back();
        ancestors.resize(level + 1);
        ancestors[level] = tree.addChild(level == 0 ? kNoNode : ancestors[level - 1], name);
        tree.setFolder(ancestors[level], folder);
    }
}

// The path of a node, built from its parents.
std::string PathOf(const CatalogTree& tree, NodeId node) {
    std::vector<NodeId> chain;
    for (; node != kNoNode; node = tree.parent(node))
        chain.push_back(node);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        path += "/" + std::string(tree.text(*it));
    return path;
}

// The changes as a plain reference finds them: every path of both trees, and a
// path of one tree that the other lacks is a change (as often as it is missing).
TreeChanges ReferenceChanges(const CatalogTree& before, const CatalogTree& after) {
    std::map<std::string, int> inBefore;
    std::map<std::string, int> inAfter;
    for (NodeId n = before.firstNode(); n != kNoNode; n = before.next(n))
        ++inBefore[PathOf(before, n)];
    for (NodeId n = after.firstNode(); n != kNoNode; n = after.next(n))
        ++inAfter[PathOf(after, n)];
    TreeChanges changes;
    std::string added;
    for (NodeId n = before.firstNode(); n != kNoNode; n = before.next(n)) {
        const std::string path = PathOf(before, n);
        if (inAfter[path]-- <= 0) {
            ++changes.removed;
            changes.list += "- " + path + "\r\n";
        }
    }
    for (NodeId n = after.firstNode(); n != kNoNode; n = after.next(n)) {
        const std::string path = PathOf(after, n);
        if (inBefore[path]-- <= 0) {
            ++changes.added;
            added += "+ " + path + "\r\n";
        }
    }
    changes.list += added;
    return changes;
}

// A chain of folders d0/d1/.../d<depth-1> holding one file.
std::string DeepChain(int depth, const std::string& top, const std::string& file) {
    std::string outline;
    for (int level = 0; level < depth; ++level)
        outline += std::string(size_t(level), ' ') +
                   (level == 0 ? top : "d" + std::to_string(level)) + "/\n";
    outline += std::string(size_t(depth), ' ') + file + "\n";
    return outline;
}

// The same chain, built node by node: an outline of 20,000 levels would be
// hundreds of megabytes of indentation.
void BuildChain(CatalogTree& tree, int depth, const std::string& file) {
    NodeId folder = tree.addChild(kNoNode, "top");
    for (int level = 1; level < depth; ++level)
        folder = tree.addChild(folder, "d" + std::to_string(level));
    tree.addChild(folder, file);
}

struct ChangeCase {
    const char* what;
    std::string before;
    std::string after;
    // The list expected, spelled out; empty to rely on the reference alone.
    std::string expected;
};

} // namespace

TEST(TreeChanges, AgreesWithPathSetsOfBothTrees) {
    const std::vector<ChangeCase> cases = {
        {"both empty", "", "", ""},
        {"all added", "", "A/\n a.txt\nb.txt\n", "+ /A\r\n+ /A/a.txt\r\n+ /b.txt\r\n"},
        {"all removed", "A/\n a.txt\nb.txt\n", "", "- /A\r\n- /A/a.txt\r\n- /b.txt\r\n"},
        {"nothing changed", "A/\n a.txt\n B/\n  c\nd\n", "A/\n a.txt\n B/\n  c\nd\n", ""},
        {"siblings in another order", "A/\n a\n b\nc\n", "c\nA/\n b\n a\n", ""},
        {"files added and removed", "P/\n 2019/\n  a.jpg\n  b.jpg\n x.txt\n",
         "P/\n 2019/\n  a.jpg\n  c.jpg\n  d.jpg\n x.txt\n y.txt\n",
         "- /P/2019/b.jpg\r\n+ /P/2019/c.jpg\r\n+ /P/2019/d.jpg\r\n+ /P/y.txt\r\n"},
        {"file renamed", "P/\n a.jpg\n", "P/\n b.jpg\n", "- /P/a.jpg\r\n+ /P/b.jpg\r\n"},
        {"folder moved", "A/\n Sub/\n  x\n  y\nB/\n", "A/\nB/\n Sub/\n  x\n  y\n",
         "- /A/Sub\r\n- /A/Sub/x\r\n- /A/Sub/y\r\n+ /B/Sub\r\n+ /B/Sub/x\r\n+ /B/Sub/y\r\n"},
        {"folder renamed", "Old/\n a\n In/\n  b\nkeep\n", "New/\n a\n In/\n  b\nkeep\n",
         "- /Old\r\n- /Old/a\r\n- /Old/In\r\n- /Old/In/b\r\n"
         "+ /New\r\n+ /New/a\r\n+ /New/In\r\n+ /New/In/b\r\n"},
        {"case of a name changed", "Docs/\n Readme.txt\n", "Docs/\n README.txt\n",
         "- /Docs/Readme.txt\r\n+ /Docs/README.txt\r\n"},
        {"same name one level up", "d/\n x\n", "d/\nx\n", "- /d/x\r\n+ /x\r\n"},
        {"file became a folder of that name", "a\n", "a/\n b\n", "+ /a/b\r\n"},
        {"names of any bytes", "caf\xc3\xa9/\n \xff\xfe.bin\n a?b\n",
         "caf\xc3\xa9/\n \xff\xfe.bin\n a?c\n", "- /caf\xc3\xa9/a?b\r\n+ /caf\xc3\xa9/a?c\r\n"},
        {"deep chain, leaf renamed", DeepChain(2000, "top", "old.txt"),
         DeepChain(2000, "top", "new.txt"), ""},
        {"deep chain, top renamed", DeepChain(300, "top", "f"), DeepChain(300, "moved", "f"), ""},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        CatalogTree before;
        CatalogTree after;
        BuildTree(before, c.before);
        BuildTree(after, c.after);
        const TreeChanges changes = compareTrees(before, after);
        const TreeChanges reference = ReferenceChanges(before, after);
        EXPECT_EQ(changes.list, reference.list);
        EXPECT_EQ(changes.added, reference.added);
        EXPECT_EQ(changes.removed, reference.removed);
        if (!c.expected.empty()) {
            EXPECT_EQ(changes.list, c.expected);
        }
    }
}

TEST(TreeChanges, DeepChainListsOnlyTheChangedLeaf) {
    CatalogTree before;
    CatalogTree after;
    BuildChain(before, 20000, "old.txt");
    BuildChain(after, 20000, "new.txt");
    const TreeChanges changes = compareTrees(before, after);
    std::string folder = "/top";
    for (int level = 1; level < 20000; ++level)
        folder += "/d" + std::to_string(level);
    EXPECT_EQ(changes.added, 1);
    EXPECT_EQ(changes.removed, 1);
    EXPECT_EQ(changes.list, "- " + folder + "/old.txt\r\n+ " + folder + "/new.txt\r\n");
}

TEST(TreeChanges, SiblingsOfEqualNameMatchOneForOne) {
    // Names that differ only in control bytes are stored alike ('?'), so a
    // folder can hold one name twice.
    CatalogTree before;
    CatalogTree after;
    BuildTree(before, "F/\n a?b\n a?b\n a?b\n");
    BuildTree(after, "F/\n a?b\n");
    TreeChanges changes = compareTrees(before, after);
    EXPECT_EQ(changes.removed, 2);
    EXPECT_EQ(changes.added, 0);
    EXPECT_EQ(changes.list, "- /F/a?b\r\n- /F/a?b\r\n");

    changes = compareTrees(after, before);
    EXPECT_EQ(changes.removed, 0);
    EXPECT_EQ(changes.added, 2);
    EXPECT_EQ(changes.list, "+ /F/a?b\r\n+ /F/a?b\r\n");

    // Two folders of one name: each keeps its own children.
    CatalogTree twoBefore;
    CatalogTree twoAfter;
    BuildTree(twoBefore, "D/\n x\nD/\n y\n");
    BuildTree(twoAfter, "D/\n x\nD/\n z\n");
    changes = compareTrees(twoBefore, twoAfter);
    EXPECT_EQ(changes.list, "- /D/y\r\n+ /D/z\r\n");
}

TEST(TreeChanges, TreeBuiltOutOfOrderIsWalkedInItsOwnOrder) {
    // Children added to an earlier folder later: node ids no longer follow the
    // tree's order, which the list keeps.
    CatalogTree before;
    const NodeId music = before.addChild(kNoNode, "Music");
    before.addChild(kNoNode, "readme.txt");
    const NodeId live = before.addChild(music, "Live");
    before.addChild(music, "a.mp3");
    before.addChild(live, "b.mp3");

    CatalogTree after;
    const NodeId music2 = after.addChild(kNoNode, "Music");
    after.addChild(kNoNode, "notes.txt");
    after.addChild(music2, "c.mp3");
    const NodeId live2 = after.addChild(music2, "Live");
    after.addChild(live2, "d.mp3");

    const TreeChanges changes = compareTrees(before, after);
    EXPECT_EQ(changes.list, ReferenceChanges(before, after).list);
    EXPECT_EQ(changes.list, "- /Music/Live/b.mp3\r\n- /Music/a.mp3\r\n- /readme.txt\r\n"
                            "+ /Music/c.mp3\r\n+ /Music/Live/d.mp3\r\n+ /notes.txt\r\n");
}
