// The catalog tree: the ordered forest of named nodes that a scan builds, a
// catalog file stores and the tree view shows.
//
// The tree is compact, because the viewer holds a million nodes: nodes sit in
// one contiguous array and are named by 32-bit ids, and all names live in one
// byte arena. A node itself holds only where its name is, its level and the
// folder flag (8 bytes) and the first byte of its name (1 byte). What a tree
// model needs besides (parent, row, the children of a node) is derived from the
// levels in one pass when it is first asked for, so a tree that is only read and
// written (vaultry-cli) never pays for it. Nothing walks the tree recursively.
//
// Node ids: addChild hands out ids in increasing order, so siblings always stand
// in increasing id order. Loads and scans add nodes in pre-order, and then a
// node's id is its pre-order index. sortChildren renumbers every node (it lays
// the tree out again in pre-order); ids held across a sort are stale.
#pragma once

#include "core/catalog/EntryAttributes.h"
#include "core/catalog/HugeArray.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vaultry {

using NodeId = uint32_t;
inline constexpr NodeId kNoNode = 0xFFFFFFFFu;

// The bytes a name may begin with, for CatalogTree::findFirstByte: up to two
// bytes, and when high is set every byte from 0x80 up. An empty name counts as
// beginning with byte 0.
struct FirstByteSet {
    unsigned char first = 0;
    unsigned char second = 0;
    bool high = false;
    bool any = false; // every name qualifies
};

// The failure of a node too deep for its place: "Invalid level (%d) for item
// "%s"" with the level and the node's text.
[[nodiscard]] std::string invalidLevelMessage(size_t level, std::string_view text);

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
    // Removes every node and gives the memory of the tree back to the system,
    // which clear keeps for the next fill: after a load that ran out of memory.
    void clearAndRelease();

    // Exchanges the nodes of the two trees; each keeps its own hooks. This tree
    // changes inside an update bracket, so a view of it is reset once. A tree
    // built off the window's thread is handed to the tree on view this way.
    void swapNodes(CatalogTree& other);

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
    // index is out of range. Constant time while the nodes stand in pre-order
    // (after a load, a scan or a sort); otherwise remembers its last lookup, so
    // that the same index or one step away costs constant time.
    [[nodiscard]] NodeId nodeAtIndex(int32_t index) const;

    // The pre-order index of the first node in [from, to) whose name begins with
    // a byte of the set, or `to` when there is none. Reads one byte per node,
    // sixteen at a time, so a walk that looks for a name skips the nodes that
    // cannot hold it cheaply; the caller compares the names it stops at.
    [[nodiscard]] int32_t findFirstByte(int32_t from, int32_t to, const FirstByteSet& set) const;

    // Orders the top-level nodes and the children of every node, each sibling
    // group by the comparison (negative: a before b); equal siblings keep their
    // order. Renumbers every node.
    void sortChildren(const std::function<int(NodeId, NodeId)>& compare);

    [[nodiscard]] std::string_view text(NodeId node) const;
    // Gives the node another text. The old bytes stay in the arena unused:
    // renaming a node is rare.
    void setText(NodeId node, std::string_view text);
    [[nodiscard]] bool isFolder(NodeId node) const { return m_nodes[node].folder != 0; }
    void setFolder(NodeId node, bool folder) { m_nodes[node].folder = folder ? 1 : 0; }
    // 0 for a top-level node, else the parent's level plus one.
    [[nodiscard]] uint32_t level(NodeId node) const { return m_nodes[node].level; }
    // The parent, or kNoNode for a top-level node. Constant time; the first call
    // after a load derives every parent in one pass.
    [[nodiscard]] NodeId parent(NodeId node) const;

    // Structure for a tree model, all in constant time (the first call after a
    // change builds a child index in one pass). Parent kNoNode stands for the
    // invisible root whose children are the top-level nodes.
    [[nodiscard]] uint32_t childCount(NodeId parent) const;
    [[nodiscard]] NodeId child(NodeId parent, uint32_t row) const;
    [[nodiscard]] uint32_t row(NodeId node) const;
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

    // Attributes (kind, size, modification time): a tree has them for every node
    // or for none. A scan gives them; a load gives them when the catalog's
    // attributes file belongs to it. Without them every node answers the
    // defaults: a file of size 0 and no time.
    [[nodiscard]] bool hasAttributes() const { return m_hasAttributes; }
    [[nodiscard]] EntryAttributes attributes(NodeId node) const;
    // Sets a node's attributes; the first call gives every other node the
    // defaults. Does not touch the folder flag.
    void setAttributes(NodeId node, const EntryAttributes& attributes);
    // Takes the attributes of all nodes at once, in node order (one value per
    // node in each array); false, changing nothing, when a size doesn't match.
    bool adoptAttributes(HugeArray<uint8_t>& kinds, HugeArray<uint64_t>& sizes,
                         HugeArray<int64_t>& times);
    // Drops the attributes; the tree answers the defaults again.
    void dropAttributes();
    // Gives every folder node (kind Folder) the sum of the sizes of the nodes
    // below it that are no folders. One pass, no recursion.
    void sumFolderSizes();

    // Bytes held by the node arrays, the name arena and the model's index (for
    // the benchmark and the tests).
    [[nodiscard]] size_t memoryUsed() const;

private:
    friend class CatalogLoader;

    // 8 bytes: names of a catalog of any size, depths no scan or file reaches.
    struct Node {
        uint64_t nameOff : 40; // where the name's length and bytes start in m_names
        uint64_t level : 23;
        uint64_t folder : 1;
    };
    static_assert(sizeof(Node) == 8, "a node takes 8 bytes");
    static constexpr uint64_t kMaxNameOffset = (uint64_t(1) << 40) - 1;
    static constexpr uint32_t kMaxLevel = (uint32_t(1) << 23) - 1;

    // Appends a node whose name the arena holds at nameOff; the caller has found
    // its parent and level.
    NodeId appendNode(NodeId parent, uint32_t level, uint64_t nameOff, unsigned char firstByte);
    // Appends the name's length and bytes to the arena; returns where they start.
    uint64_t appendName(std::string_view text);
    // A name whose length is not known when its bytes begin (a line longer than
    // the loader's buffer): beginName leaves room for the longest length and
    // returns where the name starts; the caller appends the bytes to m_names;
    // finishName writes the length into the room (padded with continuation
    // bytes) and returns the name's first byte (0 for an empty name).
    uint64_t beginName();
    unsigned char finishName(uint64_t nameOff);
    static constexpr size_t kLengthRoom = 10; // the length of any size_t

    // Adds a node as the last child of parent, keeping the pre-order flag and the
    // spine; throws VaultryError when the tree cannot hold it.
    NodeId addNode(NodeId parent, std::string_view text);
    // Takes the last node out again (the hook failed).
    void removeLast();
    // Raises the addition hook for the last node; removes it when the hook throws.
    void notifyAdded(NodeId node);
    [[nodiscard]] NodeId previous(NodeId node) const;
    void invalidateIndexes();
    // Derives every node's parent from the levels (pre-order) and keeps the
    // parents from then on.
    void ensureParents() const;
    void ensureChildIndex() const;
    // The spine again from the kept parents: the last node and its ancestors.
    void rebuildSpine();

    HugeArray<Node> m_nodes;
    HugeArray<unsigned char> m_firstBytes; // per node: its name's first byte, 0 if empty
    // Per node, while m_hasAttributes: its kind (EntryKind), size and time.
    HugeArray<uint8_t> m_kinds;
    HugeArray<uint64_t> m_sizes;
    HugeArray<int64_t> m_times;
    bool m_hasAttributes = false;
    HugeArray<char> m_names; // per name: its length (LEB128), then its bytes
    uint32_t m_rootCount = 0;
    // True while the array order is the pre-order (loads and scans keep it so).
    bool m_preorder = true;
    // While in pre-order: m_spine[k] is the ancestor at level k of the last node,
    // for k below m_spineSize (the last node itself at its level). Entries past
    // m_spineSize are stale. The last append's change to it is kept, so that the
    // append can be taken back.
    std::vector<NodeId> m_spine;
    size_t m_spineSize = 0;
    size_t m_undoSpineSize = 0;
    NodeId m_undoSpineEntry = kNoNode;
    bool m_undoPreorder = true;

    // Parents, once derived (or needed because the nodes left pre-order): kept up
    // to date by every later append until the tree is cleared.
    mutable HugeArray<NodeId> m_parents;
    mutable bool m_parentsKept = false;

    // Child index: children of node p are m_childIds[m_childStart[p] ...
    // m_childStart[p + 1]), the top-level nodes those of the slot after the last
    // node; m_rows[n] is node n's row within its parent.
    mutable HugeArray<uint32_t> m_childStart;
    mutable HugeArray<NodeId> m_childIds;
    mutable HugeArray<uint32_t> m_rows;
    mutable bool m_childIndexValid = false;

    mutable int32_t m_lastIndex = -1;
    mutable NodeId m_lastNode = kNoNode;

    AdditionHook m_onAddition;
    BracketHook m_suspend;
    BracketHook m_resume;
    int m_updateDepth = 0;
};

} // namespace vaultry
