#include "core/catalog/CatalogTree.h"
#include "core/Errors.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vaultry;

namespace {

// The pre-order walk as "level:text" items.
std::vector<std::string> Walk(const CatalogTree& tree) {
    std::vector<std::string> out;
    for (NodeId n = tree.firstNode(); n != kNoNode; n = tree.next(n))
        out.push_back(std::to_string(tree.level(n)) + ":" + std::string(tree.text(n)));
    return out;
}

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
