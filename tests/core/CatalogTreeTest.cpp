#include "catalog/CatalogTree.h"
#include "app/Errors.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vaultry;

namespace {

// The pre-order walk as "level:text" items.
std::vector<std::string> Walk(const CatalogTree& tree) {
    std::vector<std::string> out;
    for (NodeId n = tree.GetFirstNode(); n != kNoNode; n = tree.GetNext(n))
        out.push_back(std::to_string(tree.Level(n)) + ":" + std::string(tree.Text(n)));
    return out;
}

} // namespace

TEST(CatalogTree, ChildrenAddedOutOfOrderStillWalkInPreOrder) {
    CatalogTree tree;
    const NodeId music = tree.AddChild(kNoNode, "Music");
    const NodeId readme = tree.AddChild(kNoNode, "readme.txt");
    const NodeId live = tree.AddChild(music, "Live"); // back to an earlier parent
    tree.AddChild(music, "a.mp3");
    tree.AddChild(live, "b.mp3");
    EXPECT_EQ(tree.Count(), 5);
    EXPECT_EQ(Walk(tree), (std::vector<std::string>{"0:Music", "1:Live", "2:b.mp3", "1:a.mp3",
                                                    "0:readme.txt"}));
    EXPECT_EQ(tree.Parent(live), music);
    EXPECT_EQ(tree.Parent(readme), kNoNode);
    EXPECT_EQ(tree.Row(readme), 1u);
    EXPECT_EQ(tree.ChildCount(kNoNode), 2u);
    EXPECT_EQ(tree.ChildCount(music), 2u);
    EXPECT_EQ(tree.Child(music, 1), tree.GetNodeFromIndex(3));
    EXPECT_EQ(tree.Child(music, 2), kNoNode);

    // Every index, forwards, backwards and at random, agrees with the walk.
    std::vector<NodeId> order;
    for (NodeId n = tree.GetFirstNode(); n != kNoNode; n = tree.GetNext(n))
        order.push_back(n);
    for (int i = 0; i < tree.Count(); ++i)
        EXPECT_EQ(tree.GetNodeFromIndex(i), order[size_t(i)]);
    for (int i = tree.Count() - 1; i >= 0; --i)
        EXPECT_EQ(tree.GetNodeFromIndex(i), order[size_t(i)]);
    for (int i : {3, 0, 4, 2, 2, 1})
        EXPECT_EQ(tree.GetNodeFromIndex(i), order[size_t(i)]);
    EXPECT_EQ(tree.GetNodeFromIndex(5), kNoNode);
    EXPECT_EQ(tree.GetNodeFromIndex(-1), kNoNode);
}

TEST(CatalogTree, FailingAdditionHookTakesTheNodeOutAgain) {
    CatalogTree tree;
    int calls = 0;
    tree.SetOnAddition([&](NodeId) {
        if (++calls == 3)
            throw EAbort();
    });
    const NodeId a = tree.AddChild(kNoNode, "a");
    tree.AddChild(a, "a1");
    EXPECT_THROW(tree.AddChild(a, "a2"), EAbort);
    EXPECT_EQ(tree.Count(), 2);
    EXPECT_EQ(tree.ChildCount(a), 1u);
    EXPECT_EQ(Walk(tree), (std::vector<std::string>{"0:a", "1:a1"}));
    // The tree goes on working after the abort.
    tree.AddChild(kNoNode, "b");
    EXPECT_EQ(Walk(tree), (std::vector<std::string>{"0:a", "1:a1", "0:b"}));
}

TEST(CatalogTree, UpdateBracketsNestAndCloseOnUnwinding) {
    CatalogTree tree;
    int suspended = 0, resumed = 0;
    tree.SetBracketHooks([&] { ++suspended; }, [&] { ++resumed; });
    tree.BeginUpdate();
    tree.AddChild(kNoNode, "a"); // its own bracket nests inside
    tree.Clear();
    EXPECT_EQ(resumed, 0);
    tree.EndUpdate();
    EXPECT_EQ(suspended, 1);
    EXPECT_EQ(resumed, 1);

    tree.SetOnAddition([](NodeId) { throw EAbort(); });
    try {
        CatalogTree::UpdateGuard outer(tree);
        tree.AddChild(kNoNode, "x");
    } catch (const EAbort&) {
    }
    EXPECT_EQ(tree.UpdateDepth(), 0);
    EXPECT_EQ(resumed, 2);
}

TEST(CatalogTree, CustomSortOrdersEveryLevelAndKeepsEqualsInOrder) {
    CatalogTree tree;
    const NodeId b = tree.AddChild(kNoNode, "b");
    const NodeId a = tree.AddChild(kNoNode, "a");
    tree.AddChild(b, "z");
    tree.AddChild(b, "y");
    tree.AddChild(a, "m2");
    tree.AddChild(a, "m1");
    tree.AddChild(kNoNode, "a"); // equal to the second node: stays behind it
    tree.CustomSort([&](NodeId x, NodeId y) { return tree.Text(x).compare(tree.Text(y)); });
    EXPECT_EQ(Walk(tree),
              (std::vector<std::string>{"0:a", "1:m1", "1:m2", "0:a", "0:b", "1:y", "1:z"}));
    EXPECT_EQ(tree.ChildCount(tree.GetNodeFromIndex(0)), 2u);
    EXPECT_EQ(tree.Row(tree.GetNodeFromIndex(6)), 1u);
}

TEST(CatalogTree, DeepTreeNeedsNoRecursion) {
    // A chain deeper than any call stack would allow for recursion.
    CatalogTree tree;
    NodeId parent = kNoNode;
    for (int i = 0; i < 200000; ++i)
        parent = tree.AddChild(parent, "d");
    EXPECT_EQ(tree.Level(parent), 199999u);
    tree.CustomSort([](NodeId, NodeId) { return 0; });
    EXPECT_EQ(tree.Count(), 200000);
    int walked = 0;
    for (NodeId n = tree.GetFirstNode(); n != kNoNode; n = tree.GetNext(n))
        ++walked;
    EXPECT_EQ(walked, 200000);
    tree.Clear();
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(tree.GetFirstNode(), kNoNode);
}
