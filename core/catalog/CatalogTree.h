// The catalog tree: the ordered forest of named nodes that a scan builds, a
// catalog file stores and the tree view shows.
//
// The tree is compact, because the viewer holds a million nodes: nodes sit in
// one contiguous array and are named by 32-bit ids, every node knows its parent,
// its row within its parent, its child count and its level, and all names live
// in one byte arena. Nothing walks the tree recursively.
//
// Node ids: addChild hands out ids in increasing order, so siblings always stand
// in increasing id order. sortChildren renumbers every node (it lays the tree out
// again in pre-order); ids held across a sort are stale.
#pragma once

#include "core/catalog/HugeArray.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace vaultry {

using NodeId = uint32_t;
inline constexpr NodeId kNoNode = 0xFFFFFFFFu;

class CatalogTree {
public:
    // Called for every node the moment addChild inserts it. When it throws (the
    // silent abort of Esc), the node is taken out again and the exception passes
    // on to addChild's caller.
    using AdditionHook = std::function<void(NodeId)>;
    // Called when the outermost update bracket opens and closes: the view stops
    // seeing changes at the first and is reset once at the second.
    using BracketHook = std::function<void()>;

    CatalogTree();
    ~CatalogTree();
    CatalogTree(const CatalogTree&) = delete;
    CatalogTree& operator=(const CatalogTree&) = delete;

    // Removes every node.
    void clear();

    // Appends a node with the text as the last child of the parent (kNoNode: as
    // the last top-level node), not a folder, then raises the addition hook.
    NodeId addChild(NodeId parent, std::string_view text);

    // Number of nodes at all levels; constant time.
    [[nodiscard]] int32_t count() const { return static_cast<int32_t>(m_nodes.size()); }

    // The first top-level node, or kNoNode for an empty tree.
    [[nodiscard]] NodeId firstNode() const;
    // The pre-order successor of a node, or kNoNode after the last one.
    [[nodiscard]] NodeId next(NodeId node) const;
    // The node with the pre-order index (0 .. count()-1), or kNoNode when the
    // index is out of range. Remembers its last lookup, so that the same index or
    // one step away costs constant time.
    [[nodiscard]] NodeId nodeAtIndex(int32_t index) const;

    // Orders the top-level nodes and the children of every node, each sibling
    // group by the comparison (negative: a before b); equal siblings keep their
    // order. Renumbers every node.
    void sortChildren(const std::function<int(NodeId, NodeId)>& compare);

    [[nodiscard]] std::string_view text(NodeId node) const;
    void setText(NodeId node, std::string_view text);
    [[nodiscard]] bool isFolder(NodeId node) const { return m_nodes[node].folder != 0; }
    void setFolder(NodeId node, bool folder) { m_nodes[node].folder = folder ? 1 : 0; }
    // 0 for a top-level node, else the parent's level plus one.
    [[nodiscard]] uint32_t level(NodeId node) const { return m_nodes[node].level; }
    // The parent, or kNoNode for a top-level node.
    [[nodiscard]] NodeId parent(NodeId node) const { return m_nodes[node].parent; }

    // Structure for a tree model, all in constant time (the first call after a
    // change builds a child index in one pass). Parent kNoNode stands for the
    // invisible root whose children are the top-level nodes.
    [[nodiscard]] uint32_t childCount(NodeId parent) const;
    [[nodiscard]] NodeId child(NodeId parent, uint32_t row) const;
    [[nodiscard]] uint32_t row(NodeId node) const { return m_nodes[node].row; }
    [[nodiscard]] bool isValid(NodeId node) const { return node < m_nodes.size(); }

    void setAdditionHook(AdditionHook hook) { m_onAddition = std::move(hook); }
    void setBracketHooks(BracketHook suspend, BracketHook resume);

    // Update brackets: counted, so that they nest; the view is reset once when
    // the outermost closes. clear, addChild, setText and sortChildren open one of
    // their own, so a change made outside a bracket still reaches the view.
    void beginUpdate();
    void endUpdate();
    [[nodiscard]] int updateDepth() const { return m_updateDepth; }

    // Opens a bracket for a scope; closes it also when an exception unwinds.
    class UpdateGuard {
    public:
        explicit UpdateGuard(CatalogTree& tree) : m_tree(tree) { m_tree.beginUpdate(); }
        ~UpdateGuard() { m_tree.endUpdate(); }
        UpdateGuard(const UpdateGuard&) = delete;
        UpdateGuard& operator=(const UpdateGuard&) = delete;

    private:
        CatalogTree& m_tree;
    };

    // Bytes held by the node array and the name arena (for the benchmark).
    [[nodiscard]] size_t memoryUsed() const;

private:
    friend class CatalogLoader;

    struct Node {
        NodeId parent;
        uint32_t row;
        uint32_t childCount;
        uint32_t nameLen;
        uint64_t nameOff : 40;
        uint64_t level : 23;
        uint64_t folder : 1;
    };
    static_assert(sizeof(Node) == 24, "a node takes 24 bytes");

    // Appends the node without raising the hook; keeps the pre-order flag.
    NodeId appendNode(NodeId parent, std::string_view text);
    // Appends a node that is known to follow the pre-order (loads, scans).
    NodeId appendPreorder(NodeId parent, uint32_t level, std::string_view text);
    [[nodiscard]] NodeId previous(NodeId node) const;
    // Takes the last node out again (the hook failed).
    void removeLast(bool wasPreorder);
    // Raises the addition hook for the last node; removes it when the hook throws.
    void notifyAdded(NodeId node, bool wasPreorder);
    void invalidateIndexes();
    void ensureChildIndex() const;

    HugeArray<Node> m_nodes;
    HugeArray<char> m_names;
    uint32_t m_rootCount = 0;
    // True while the array order is the pre-order (loads and scans keep it so).
    bool m_preorder = true;

    // Child index: children of node p are m_childIds[m_childStart[p] ...], the
    // top-level nodes those of the slot after the last node.
    mutable HugeArray<uint32_t> m_childStart;
    mutable HugeArray<NodeId> m_childIds;
    mutable bool m_childIndexValid = false;

    mutable int32_t m_lastIndex = -1;
    mutable NodeId m_lastNode = kNoNode;

    AdditionHook m_onAddition;
    BracketHook m_suspend;
    BracketHook m_resume;
    int m_updateDepth = 0;
};

} // namespace vaultry
