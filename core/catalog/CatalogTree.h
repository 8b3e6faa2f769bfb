// The catalog tree: the ordered forest of named nodes that a scan builds, a
// catalog file stores and the tree view shows.
//
// The tree is compact, because the viewer holds a million nodes: nodes sit in
// one contiguous array and are named by 32-bit ids. A node itself holds only
// where its name is, its level and the folder flag (8 bytes) and the first byte
// of its name (1 byte). A tree read from a catalog file keeps its names where
// they lie, in the file's image (FileImage.h): a name starts after its line's
// indent, and ends where the next node's line begins, less that line's line end,
// so the load copies no name. Any other tree keeps its names in one byte arena of
// its own, each with its length in front; a read tree that is changed (a node
// added, renamed or the tree sorted) first takes its names there. What a tree
// model needs besides (parent, row, the children of a node) is derived from the
// levels in one pass when it is first asked for below the top level, so a tree
// that is only read and written (vaultry-cli) or shown with its top level never
// pays for it. Nothing walks the tree recursively.
//
// Node ids: addChild hands out ids in increasing order, so siblings always stand
// in increasing id order. Loads and scans add nodes in pre-order, and then a
// node's id is its pre-order index. sortChildren renumbers every node (it lays
// the tree out again in pre-order); ids held across a sort are stale.
#pragma once

#include "core/Errors.h"
#include "core/catalog/EntryAttributes.h"
#include "core/catalog/HugeArray.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vaultry {

class FileImage;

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

// A load that stopped at a line too deep for its place (invalidLevelMessage):
// the nodes before that line were read and stay, unlike after any other
// failure of a load, where what the tree holds says nothing of the file.
class InvalidLevelError : public VaultryError {
public:
    using VaultryError::VaultryError;
};

class CatalogTree {
public:
    // Called for every node the moment addChild inserts it. When it throws (the
    // silent abort of Esc), the node is taken out again and the exception passes
    // on to addChild's caller.
    using AdditionHook = std::function<void(NodeId)>;
    // Called when the outermost update bracket opens and closes: the view stops
    // seeing changes at the first and is reset once at the second.
    using BracketHook = std::function<void()>;
    // Called by the load of a catalog file (loadFromFile) once it knows how many
    // nodes it will add, the file's line count, before the addition hook sees the
    // first of them. When it throws, the load ends with no node added.
    using CountHook = std::function<void(int32_t lines)>;

    CatalogTree();
    ~CatalogTree();
    CatalogTree(const CatalogTree&) = delete;
    CatalogTree& operator=(const CatalogTree&) = delete;

    // Removes every node.
    void clear();
    // Removes every node and gives the memory of the tree back to the system,
    // which clear keeps for the next fill: after a load that ran out of memory.
    void clearAndRelease();
    // Sets room aside for that many nodes, so that a fill of a known size takes
    // its memory once instead of growing into it.
    void reserve(int32_t nodes);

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

    // Derives every parent now, so that parent() only reads from then on and
    // several threads may ask at once.
    void prepareParents() const { ensureParents(); }

    // Structure for a tree model, all in constant time (the first call after a
    // change that looks below the top level builds a child index in one pass).
    // Parent kNoNode stands for the invisible root whose children are the
    // top-level nodes.
    [[nodiscard]] uint32_t childCount(NodeId parent) const;
    // Whether the node has children; constant time without the child index for a
    // tree in pre-order.
    [[nodiscard]] bool hasChildren(NodeId node) const;
    [[nodiscard]] NodeId child(NodeId parent, uint32_t row) const;
    [[nodiscard]] uint32_t row(NodeId node) const;
    [[nodiscard]] bool isValid(NodeId node) const { return node < m_nodes.size(); }

    // The addition hook is called for every node, or, with every > 1, only for
    // every every-th node (the node whose count it makes a multiple of every) and
    // for the last node of a load: a hook that only shows progress and looks for
    // a stop request needs no call per node.
    void setAdditionHook(AdditionHook hook, uint32_t every = 1) {
        m_onAddition = std::move(hook);
        m_hookEvery = every == 0 ? 1 : every;
    }
    void setCountHook(CountHook hook) { m_onCount = std::move(hook); }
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

    // Bytes held by the node arrays, the names and the model's index (for the
    // benchmark and the tests); the pages of a catalog file whose image holds the
    // names are the page cache's, not the tree's.
    [[nodiscard]] size_t memoryUsed() const;
    // The image of the catalog file the names are read from, or nullptr when the
    // tree holds its names itself.
    [[nodiscard]] const FileImage* nameImage() const { return m_image.get(); }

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
    // A node that is not a folder, made whole before it is stored: bit-fields set
    // in place would read the fresh memory first, which makes the kernel map it
    // read-only and then copy a whole huge page of zeros on the write that
    // follows.
    static Node packNode(uint64_t nameOff, uint32_t level) {
        Node node;
        const uint64_t packed = nameOff | (uint64_t(level) << 40);
        std::memcpy(&node, &packed, sizeof node);
        return node;
    }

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
    // A node's name in the file's image: from where it starts to the end of its
    // line, which the next node's line start tells (the last node's, m_lastNameEnd).
    [[nodiscard]] std::string_view imageText(NodeId node) const;
    // Where the name that starts at nameStart ends, for the line after it
    // beginning at nextLineStart: before the line end (CR, LF or CR LF) in front
    // of that line.
    [[nodiscard]] static uint64_t nameEndBefore(const char* bytes, uint64_t nameStart,
                                                uint64_t nextLineStart);
    // Copies the names out of the file's image into the arena and lets the image
    // go; before the first change of a tree read from a file.
    void takeNamesIntoArena();
    // Takes the last node out again (the hook failed).
    void removeLast();
    // Raises the addition hook for the last node (when its turn has come, see
    // setAdditionHook); removes it when the hook throws.
    void notifyAdded(NodeId node);
    // The same whatever the turn.
    void tellAdded(NodeId node);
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
    // The catalog file's bytes, when the names are read there (nameOff is then a
    // file offset); the end of the last node's name in it, or kNameEndUnknown
    // while a load tells its nodes one by one (the end is then looked for).
    std::unique_ptr<FileImage> m_image;
    uint64_t m_lastNameEnd = 0;
    static constexpr uint64_t kNameEndUnknown = UINT64_MAX;
    std::vector<NodeId> m_rootIds; // the top-level nodes, in order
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
    uint32_t m_hookEvery = 1;
    CountHook m_onCount;
    BracketHook m_suspend;
    BracketHook m_resume;
    int m_updateDepth = 0;
};

} // namespace vaultry
