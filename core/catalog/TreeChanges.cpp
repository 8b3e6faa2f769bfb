#include "core/catalog/TreeChanges.h"

#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vaultry {

namespace {

// The parent of a node of the old tree as a key: the node's own parent, or this
// for the top-level nodes.
constexpr NodeId kTopLevel = kNoNode;

[[nodiscard]] size_t keyHash(NodeId parent, std::string_view name) {
    // The parent is mixed in with a multiply, so siblings of one folder and
    // equal names in different folders spread over the table alike.
    return std::hash<std::string_view>{}(name) ^ (size_t(parent) * 0x9E3779B97F4A7C15ull);
}

// The nodes of the old tree by (parent, name): an open-addressing table of node
// ids (4 bytes a slot), so that a million-node tree costs no allocation per node.
// Siblings of equal names (a hand-written catalog, or names that differ only in
// control bytes the scan stores as '?') form a chain in tree order, and each
// node of the new tree takes the first one not yet taken.
class OldNodeIndex {
public:
    explicit OldNodeIndex(const CatalogTree& tree)
        : m_tree(tree), m_parents(size_t(tree.count()), kTopLevel),
          m_nextSame(size_t(tree.count()), kNoNode), m_taken(size_t(tree.count()), 0) {
        size_t slots = 16;
        while (slots < size_t(tree.count()) * 2)
            slots *= 2;
        m_slots.assign(slots, Slot{kNoNode, 0});
        m_mask = slots - 1;

        // The tail of every chain longer than one node, so that a duplicate is
        // appended in constant time; such chains are rare.
        std::unordered_map<NodeId, NodeId> tails;
        std::vector<NodeId> ancestors; // ancestors[k]: the node at level k on the walk
        for (NodeId n = tree.firstNode(); n != kNoNode; n = tree.next(n)) {
            const uint32_t level = tree.level(n);
            if (ancestors.size() <= level)
                ancestors.resize(size_t(level) + 1);
            ancestors[level] = n;
            const NodeId parent = level == 0 ? kTopLevel : ancestors[level - 1];
            m_parents[n] = parent;
            const std::string_view name = tree.text(n);
            const size_t hash = keyHash(parent, name);
            const uint32_t tag = uint32_t(hash >> 32);
            for (size_t slot = hash & m_mask;; slot = (slot + 1) & m_mask) {
                const NodeId held = m_slots[slot].node;
                if (held == kNoNode) {
                    m_slots[slot] = Slot{n, tag};
                    break;
                }
                if (m_slots[slot].tag == tag && m_parents[held] == parent &&
                    tree.text(held) == name) {
                    const auto tail = tails.try_emplace(held, held).first;
                    m_nextSame[tail->second] = n;
                    tail->second = n;
                    break;
                }
            }
        }
    }

    // The first node of the old tree with this parent and name that no earlier
    // call took, marked as taken; kNoNode when there is none.
    [[nodiscard]] NodeId take(NodeId parent, std::string_view name) {
        const size_t hash = keyHash(parent, name);
        const uint32_t tag = uint32_t(hash >> 32);
        for (size_t slot = hash & m_mask;; slot = (slot + 1) & m_mask) {
            const NodeId held = m_slots[slot].node;
            if (held == kNoNode)
                return kNoNode;
            if (m_slots[slot].tag != tag || m_parents[held] != parent || m_tree.text(held) != name)
                continue;
            // The slot holds the chain's first node not yet taken, or its last
            // node once all are taken (it still stands for the key).
            if (m_taken[held])
                return kNoNode;
            m_taken[held] = 1;
            if (m_nextSame[held] != kNoNode)
                m_slots[slot].node = m_nextSame[held];
            return held;
        }
    }

    [[nodiscard]] bool isTaken(NodeId node) const { return m_taken[node] != 0; }

private:
    const CatalogTree& m_tree;
    std::vector<NodeId> m_parents;  // per old node: its parent, kTopLevel at the top
    std::vector<NodeId> m_nextSame; // per old node: the next sibling of equal name
    std::vector<uint8_t> m_taken;   // per old node: matched by a node of the new tree
    // A slot: a node and more bits of its key's hash, which tell most other keys
    // apart without reading the node.
    struct Slot {
        NodeId node;
        uint32_t tag;
    };
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
};

// Appends one line per node the walk of the tree meets that isChanged accepts:
// the mark, a blank, the node's path and CR LF. The path of the node's folder is
// built only when a changed node needs it, and kept while the walk stays inside
// that folder, so the work is the length of the lines plus one name per folder
// on the way to them.
template <typename IsChanged>
void appendChangedPaths(const CatalogTree& tree, std::string_view mark, IsChanged isChanged,
                        std::string& list) {
    std::vector<NodeId> ancestors; // ancestors[k]: the node at level k on the walk
    std::vector<size_t> prefixEnd; // prefixEnd[k]: the path's length up to level k
    std::string path;              // the names of ancestors[0 .. built)
    size_t built = 0;
    prefixEnd.push_back(0);
    for (NodeId n = tree.firstNode(); n != kNoNode; n = tree.next(n)) {
        const size_t level = tree.level(n);
        if (ancestors.size() <= level) {
            ancestors.resize(level + 1);
            prefixEnd.resize(level + 2);
        }
        ancestors[level] = n;
        // The path stays valid for the ancestors above this node only.
        if (built > level)
            built = level;
        if (!isChanged(n))
            continue;
        path.resize(prefixEnd[built]);
        for (; built < level; ++built) {
            path += '/';
            path += tree.text(ancestors[built]);
            prefixEnd[built + 1] = path.size();
        }
        list += mark;
        list += path;
        list += '/';
        list += tree.text(n);
        list += "\r\n";
    }
}

} // namespace

TreeChanges compareTrees(const CatalogTree& before, const CatalogTree& after) {
    TreeChanges changes;
    OldNodeIndex oldNodes(before);

    // Each node of the new tree looks for its name among the children of the
    // old node its parent matched; below a node that matched nothing, every
    // node is new.
    std::vector<uint8_t> added(size_t(after.count()), 0);
    std::vector<uint8_t> changed(size_t(after.count()), 0);
    const bool withAttributes = before.hasAttributes() && after.hasAttributes();
    std::vector<NodeId> matchAt; // matchAt[k]: the old node matched by the walk's node at level k
    for (NodeId n = after.firstNode(); n != kNoNode; n = after.next(n)) {
        const uint32_t level = after.level(n);
        if (matchAt.size() <= level)
            matchAt.resize(size_t(level) + 1);
        NodeId match = kNoNode;
        if (level == 0)
            match = oldNodes.take(kTopLevel, after.text(n));
        else if (matchAt[level - 1] != kNoNode)
            match = oldNodes.take(matchAt[level - 1], after.text(n));
        matchAt[level] = match;
        if (match == kNoNode) {
            added[n] = 1;
            ++changes.added;
        } else if (withAttributes) {
            const EntryAttributes was = before.attributes(match);
            const EntryAttributes now = after.attributes(n);
            if (was.kind != now.kind || (now.kind != EntryKind::Folder &&
                                         (was.size != now.size || was.modified != now.modified))) {
                changed[n] = 1;
                ++changes.changed;
            }
        }
    }
    changes.removed = int64_t(before.count()) - (int64_t(after.count()) - changes.added);

    appendChangedPaths(
        before, "- ", [&](NodeId n) { return !oldNodes.isTaken(n); }, changes.list);
    appendChangedPaths(
        after, "+ ", [&](NodeId n) { return added[n] != 0; }, changes.list);
    if (changes.changed > 0)
        appendChangedPaths(
            after, "* ", [&](NodeId n) { return changed[n] != 0; }, changes.list);
    return changes;
}

} // namespace vaultry
