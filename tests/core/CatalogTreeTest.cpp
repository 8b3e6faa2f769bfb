#include "core/catalog/CatalogTree.h"
#include "core/Errors.h"

#include "TestUtil.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vaultry;

namespace {

using test::Walk;

} // namespace

TEST(CatalogTree, ChildrenAddedOutOfOrderStillWalkInPreOrder) {
    CatalogTree tree;
    const NodeId music = tree.addChild(kNoNode, "Music");
    const NodeId readme = tree.addChild(kNoNode, "readme.txt");
    const NodeId live = tree.addChild(music, "Live"); // back to an earlier parent
    tree.addChild(music, "a.mp3");
    tree.addChild(live, "b.mp3");
    EXPECT_EQ(tree.count(), 5);
    EXPECT_EQ(Walk(tree), (std::vector<std::string>{"0:Music", "1:Live", "2:b.mp3", "1:a.mp3",
                                                    "0:readme.txt"}));
    EXPECT_EQ(tree.parent(live), music);
    EXPECT_EQ(tree.parent(readme), kNoNode);
    EXPECT_EQ(tree.row(readme), 1u);
    EXPECT_EQ(tree.childCount(kNoNode), 2u);
    EXPECT_EQ(tree.childCount(music), 2u);
    EXPECT_EQ(tree.child(music, 1), tree.nodeAtIndex(3));
    EXPECT_EQ(tree.child(music, 2), kNoNode);

    // Every index, forwards, backwards and at random, agrees with the walk.
    std::vector<NodeId> order;
    for (NodeId n = tree.firstNode(); n != kNoNode; n = tree.next(n))
        order.push_back(n);
    for (int i = 0; i < tree.count(); ++i)
        EXPECT_EQ(tree.nodeAtIndex(i), order[size_t(i)]);
    for (int i = tree.count() - 1; i >= 0; --i)
        EXPECT_EQ(tree.nodeAtIndex(i), order[size_t(i)]);
    for (int i : {3, 0, 4, 2, 2, 1})
        EXPECT_EQ(tree.nodeAtIndex(i), order[size_t(i)]);
    EXPECT_EQ(tree.nodeAtIndex(5), kNoNode);
    EXPECT_EQ(tree.nodeAtIndex(-1), kNoNode);
}

TEST(CatalogTree, FailingAdditionHookTakesTheNodeOutAgain) {
    CatalogTree tree;
    int calls = 0;
    tree.setAdditionHook([&](NodeId) {
        if (++calls == 3)
            throw OperationAborted();
    });
    const NodeId a = tree.addChild(kNoNode, "a");
    tree.addChild(a, "a1");
    EXPECT_THROW(tree.addChild(a, "a2"), OperationAborted);
    EXPECT_EQ(tree.count(), 2);
    EXPECT_EQ(tree.childCount(a), 1u);
    EXPECT_EQ(Walk(tree), (std::vector<std::string>{"0:a", "1:a1"}));
    // The tree goes on working after the abort.
    tree.addChild(kNoNode, "b");
    EXPECT_EQ(Walk(tree), (std::vector<std::string>{"0:a", "1:a1", "0:b"}));
}

TEST(CatalogTree, UpdateBracketsNestAndCloseOnUnwinding) {
    CatalogTree tree;
    int suspended = 0, resumed = 0;
    tree.setBracketHooks([&] { ++suspended; }, [&] { ++resumed; });
    tree.beginUpdate();
    tree.addChild(kNoNode, "a"); // its own bracket nests inside
    tree.clear();
    EXPECT_EQ(resumed, 0);
    tree.endUpdate();
    EXPECT_EQ(suspended, 1);
    EXPECT_EQ(resumed, 1);

    tree.setAdditionHook([](NodeId) { throw OperationAborted(); });
    try {
        CatalogTree::UpdateGuard outer(tree);
        tree.addChild(kNoNode, "x");
    } catch (const OperationAborted&) {
    }
    EXPECT_EQ(tree.updateDepth(), 0);
    EXPECT_EQ(resumed, 2);
}

TEST(CatalogTree, CustomSortOrdersEveryLevelAndKeepsEqualsInOrder) {
    CatalogTree tree;
    const NodeId b = tree.addChild(kNoNode, "b");
    const NodeId a = tree.addChild(kNoNode, "a");
    tree.addChild(b, "z");
    tree.addChild(b, "y");
    tree.addChild(a, "m2");
    tree.addChild(a, "m1");
    tree.addChild(kNoNode, "a"); // equal to the second node: stays behind it
    tree.sortChildren([&](NodeId x, NodeId y) { return tree.text(x).compare(tree.text(y)); });
    EXPECT_EQ(Walk(tree),
              (std::vector<std::string>{"0:a", "1:m1", "1:m2", "0:a", "0:b", "1:y", "1:z"}));
    EXPECT_EQ(tree.childCount(tree.nodeAtIndex(0)), 2u);
    EXPECT_EQ(tree.row(tree.nodeAtIndex(6)), 1u);
}

TEST(CatalogTree, DeepTreeNeedsNoRecursion) {
    // A chain deeper than any call stack would allow for recursion.
    CatalogTree tree;
    NodeId parent = kNoNode;
    for (int i = 0; i < 200000; ++i)
        parent = tree.addChild(parent, "d");
    EXPECT_EQ(tree.level(parent), 199999u);
    tree.sortChildren([](NodeId, NodeId) { return 0; });
    EXPECT_EQ(tree.count(), 200000);
    int walked = 0;
    for (NodeId n = tree.firstNode(); n != kNoNode; n = tree.next(n))
        ++walked;
    EXPECT_EQ(walked, 200000);
    tree.clear();
    EXPECT_EQ(tree.count(), 0);
    EXPECT_EQ(tree.firstNode(), kNoNode);
}

TEST(CatalogTree, AbortedAdditionLeavesTheTreeAsItWas) {
    // Each case builds a tree, has the hook refuse one more node, then adds one
    // that is only in pre-order if the abort put everything back (the walk, the
    // structure and the nodes' places must come out as if the refused node had
    // never been offered).
    struct Step {
        int parent; // index into the ids added so far; -1: top level
        const char* text;
    };
    const struct {
        const char* name;
        std::vector<Step> before;
        Step refused;
        Step after;
        std::vector<std::string> walk;
    } cases[] = {
        {"sibling refused, then a child of the last node",
         {{-1, "a"}, {0, "a1"}},
         {0, "a2"},
         {1, "a11"},
         {"0:a", "1:a1", "2:a11"}},
        {"top-level node refused after a deep one, then deeper still",
         {{-1, "a"}, {0, "a1"}, {1, "a11"}},
         {-1, "b"},
         {2, "a111"},
         {"0:a", "1:a1", "2:a11", "3:a111"}},
        {"node out of pre-order refused, then a child of the last node",
         {{-1, "a"}, {0, "a1"}, {-1, "b"}},
         {0, "a2"},
         {2, "b1"},
         {"0:a", "1:a1", "0:b", "1:b1"}},
        {"first node refused", {}, {-1, "a"}, {-1, "b"}, {"0:b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogTree tree;
        std::vector<NodeId> ids;
        const auto add = [&](const Step& s) {
            return tree.addChild(s.parent < 0 ? kNoNode : ids[size_t(s.parent)], s.text);
        };
        for (const Step& s : c.before)
            ids.push_back(add(s));
        tree.setAdditionHook([](NodeId) { throw OperationAborted(); });
        EXPECT_THROW(add(c.refused), OperationAborted);
        tree.setAdditionHook(nullptr);
        const NodeId after = add(c.after);
        EXPECT_EQ(Walk(tree), c.walk);
        // Loads and scans keep the nodes in pre-order: the node's id is its index.
        EXPECT_EQ(after, NodeId(tree.count() - 1));
        EXPECT_EQ(tree.parent(after), c.after.parent < 0 ? kNoNode : ids[size_t(c.after.parent)]);
        EXPECT_EQ(tree.child(tree.parent(after), tree.row(after)), after);
    }
}

TEST(CatalogTree, NamesOfEveryLengthKeepTheirBytes) {
    // Lengths around the steps of the stored length, as added, renamed and sorted.
    const size_t lengths[] = {0, 1, 127, 128, 129, 16383, 16384, 16385, 2097152};
    CatalogTree tree;
    std::vector<std::string> names;
    for (size_t length : lengths) {
        std::string name(length, 'n');
        for (size_t i = 0; i < length; ++i)
            name[i] = char('a' + (i * 7 + length) % 26);
        names.push_back(name);
        tree.addChild(kNoNode, name);
    }
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(tree.text(NodeId(i)), names[i]) << lengths[i];
    tree.setText(0, names.back());
    tree.setText(NodeId(names.size() - 1), "");
    std::swap(names.front(), names.back());
    // Longest first: the sort moves every node, the names stay where they were.
    tree.sortChildren(
        [&](NodeId a, NodeId b) { return tree.text(a).size() > tree.text(b).size() ? -1 : 1; });
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(tree.text(NodeId(i)), names[i]) << i;
}

TEST(CatalogTree, FindFirstByteStopsWhereANameMayBegin) {
    // Names in pre-order: index 0 "Alpha", 1 "beta", 2 "", 3 "\xC3\xA9t\xC3\xA9",
    // 4 "alpha", 5 "Zeta", then 40 names "x" and a last "ALPHA" past the 16-byte
    // steps of the scan.
    CatalogTree tree;
    const NodeId top = tree.addChild(kNoNode, "Alpha");
    tree.addChild(top, "beta");
    tree.addChild(top, "");
    tree.addChild(top, "\xC3\xA9t\xC3\xA9");
    tree.addChild(kNoNode, "alpha");
    const NodeId zeta = tree.addChild(kNoNode, "Zeta");
    for (int i = 0; i < 40; ++i)
        tree.addChild(zeta, "x");
    tree.addChild(kNoNode, "ALPHA");
    const int32_t n = tree.count();
    ASSERT_EQ(n, 47);

    // The same names, with the nodes added out of pre-order.
    CatalogTree shuffled;
    const NodeId sTop = shuffled.addChild(kNoNode, "Alpha");
    shuffled.addChild(kNoNode, "alpha");
    const NodeId sZeta = shuffled.addChild(kNoNode, "Zeta");
    shuffled.addChild(kNoNode, "ALPHA");
    for (int i = 0; i < 40; ++i)
        shuffled.addChild(sZeta, "x");
    shuffled.addChild(sTop, "beta");
    shuffled.addChild(sTop, "");
    shuffled.addChild(sTop, "\xC3\xA9t\xC3\xA9");

    const struct {
        const char* name;
        FirstByteSet set;
        int32_t from;
        int32_t to;
        int32_t found;
    } cases[] = {
        {"a in both cases", {'a', 'A', false, false}, 0, n, 0},
        {"from past the first", {'a', 'A', false, false}, 1, n, 4},
        {"past the steps", {'a', 'A', false, false}, 5, n, 46},
        {"bounded: none before to", {'a', 'A', false, false}, 5, 46, 46},
        {"empty name is byte 0", {0, 0, false, false}, 0, n, 2},
        {"bytes from 0x80", {'q', 'Q', true, false}, 0, n, 3},
        {"none", {'q', 'Q', false, false}, 0, n, n},
        {"every name", {0, 0, false, true}, 6, n, 6},
        {"empty range", {'a', 'A', false, false}, 9, 9, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tree.findFirstByte(c.from, c.to, c.set), c.found);
        EXPECT_EQ(shuffled.findFirstByte(c.from, c.to, c.set), c.found);
        if (c.found < n) {
            EXPECT_EQ(shuffled.text(shuffled.nodeAtIndex(c.found)),
                      tree.text(tree.nodeAtIndex(c.found)));
        }
    }
}

// A tree built elsewhere (off the window's thread) handed to the tree on view:
// the nodes change places, parents and children included, each tree keeps its
// own hooks, and the tree on view is reset once.
TEST(CatalogTree, SwapNodesExchangesTheNodesAndKeepsTheHooks) {
    CatalogTree shown;
    int resets = 0;
    int shownAdditions = 0;
    shown.setBracketHooks([] {}, [&] { ++resets; });
    shown.setAdditionHook([&](NodeId) { ++shownAdditions; });
    shown.addChild(kNoNode, "old");
    EXPECT_EQ(shown.childCount(kNoNode), 1u); // its child index is built

    CatalogTree built;
    const NodeId docs = built.addChild(kNoNode, "Docs");
    built.setFolder(docs, true);
    const NodeId readme = built.addChild(docs, "readme.txt");
    built.addChild(kNoNode, "top.txt");
    built.setAttributes(readme, {EntryKind::File, 4096, 1'600'000'000});

    resets = 0;
    shownAdditions = 0;
    shown.swapNodes(built);
    EXPECT_EQ(resets, 1);
    ASSERT_EQ(shown.count(), 3);
    EXPECT_EQ(shown.childCount(kNoNode), 2u);
    EXPECT_EQ(shown.text(shown.child(kNoNode, 0)), "Docs");
    EXPECT_TRUE(shown.isFolder(shown.child(kNoNode, 0)));
    EXPECT_EQ(shown.text(shown.child(shown.child(kNoNode, 0), 0)), "readme.txt");
    EXPECT_EQ(shown.parent(shown.nodeAtIndex(1)), shown.nodeAtIndex(0));
    // The attributes go with the nodes.
    ASSERT_TRUE(shown.hasAttributes());
    EXPECT_EQ(shown.attributes(shown.nodeAtIndex(1)).size, 4096u);
    EXPECT_FALSE(built.hasAttributes());
    ASSERT_EQ(built.count(), 1);
    EXPECT_EQ(built.text(built.firstNode()), "old");
    EXPECT_EQ(built.childCount(kNoNode), 1u);

    // Each goes on with its own hooks and its own place to append.
    shown.addChild(kNoNode, "more");
    EXPECT_EQ(shownAdditions, 1);
    EXPECT_EQ(shown.childCount(kNoNode), 3u);
    built.addChild(built.firstNode(), "child of old");
    EXPECT_EQ(shownAdditions, 1);
    EXPECT_EQ(built.level(built.nodeAtIndex(1)), 1u);
}
