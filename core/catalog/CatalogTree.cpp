#include "core/catalog/CatalogTree.h"

#include <algorithm>
#include <utility>

namespace vaultry {

CatalogTree::CatalogTree() = default;
CatalogTree::~CatalogTree() = default;

void CatalogTree::setBracketHooks(BracketHook suspend, BracketHook resume) {
    m_suspend = std::move(suspend);
    m_resume = std::move(resume);
}

void CatalogTree::beginUpdate() {
    if (m_updateDepth++ == 0 && m_suspend)
        m_suspend();
}

void CatalogTree::endUpdate() {
    if (m_updateDepth > 0 && --m_updateDepth == 0 && m_resume)
        m_resume();
}

void CatalogTree::invalidateIndexes() {
    m_childIndexValid = false;
    m_lastIndex = -1;
    m_lastNode = kNoNode;
}

void CatalogTree::clear() {
    UpdateGuard bracket(*this);
    m_nodes.clear();
    m_names.clear();
    m_rootCount = 0;
    m_preorder = true;
    invalidateIndexes();
}

NodeId CatalogTree::appendPreorder(NodeId parent, uint32_t level, std::string_view text) {
    const NodeId id = static_cast<NodeId>(m_nodes.size());
    Node node;
    node.parent = parent;
    node.row = parent == kNoNode ? m_rootCount++ : m_nodes[parent].childCount++;
    node.childCount = 0;
    node.nameLen = static_cast<uint32_t>(text.size());
    node.nameOff = m_names.size();
    node.level = level;
    node.folder = 0;
    m_names.append(text.data(), text.size());
    m_nodes.push_back(node);
    return id;
}

NodeId CatalogTree::appendNode(NodeId parent, std::string_view text) {
    if (m_preorder && parent != kNoNode && !m_nodes.empty()) {
        // Still in pre-order when the parent is the last node or one of its
        // ancestors; the walk up is paid back by the levels it closes.
        NodeId up = static_cast<NodeId>(m_nodes.size() - 1);
        while (up != kNoNode && up != parent)
            up = m_nodes[up].parent;
        if (up == kNoNode)
            m_preorder = false;
    }
    const uint32_t level = parent == kNoNode ? 0 : m_nodes[parent].level + 1;
    return appendPreorder(parent, level, text);
}

void CatalogTree::removeLast(bool wasPreorder) {
    const Node& node = m_nodes.back();
    if (node.parent == kNoNode)
        --m_rootCount;
    else
        --m_nodes[node.parent].childCount;
    m_names.resize(node.nameOff);
    m_nodes.pop_back();
    m_preorder = wasPreorder;
    invalidateIndexes();
}

void CatalogTree::notifyAdded(NodeId node, bool wasPreorder) {
    if (!m_onAddition)
        return;
    try {
        m_onAddition(node);
    } catch (...) {
        removeLast(wasPreorder);
        throw;
    }
}

NodeId CatalogTree::addChild(NodeId parent, std::string_view text) {
    UpdateGuard bracket(*this);
    const bool wasPreorder = m_preorder;
    const NodeId id = appendNode(parent, text);
    invalidateIndexes();
    notifyAdded(id, wasPreorder);
    return id;
}

std::string_view CatalogTree::text(NodeId node) const {
    const Node& n = m_nodes[node];
    return {m_names.data() + n.nameOff, n.nameLen};
}

void CatalogTree::setText(NodeId node, std::string_view text) {
    UpdateGuard bracket(*this);
    // The old bytes stay in the arena unused; renaming a node is rare.
    const uint64_t off = m_names.size();
    m_names.append(text.data(), text.size());
    m_nodes[node].nameOff = off;
    m_nodes[node].nameLen = static_cast<uint32_t>(text.size());
}

void CatalogTree::ensureChildIndex() const {
    if (m_childIndexValid)
        return;
    const size_t n = m_nodes.size();
    m_childStart.resize(n + 1);
    m_childIds.resize(n);
    uint32_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        m_childStart[i] = at;
        at += m_nodes[i].childCount;
    }
    m_childStart[n] = at; // the top-level nodes
    // Siblings stand in increasing id order and every node knows its row.
    for (size_t i = 0; i < n; ++i) {
        const Node& node = m_nodes[i];
        const uint32_t slot = node.parent == kNoNode ? uint32_t(n) : node.parent;
        m_childIds[m_childStart[slot] + node.row] = static_cast<NodeId>(i);
    }
    m_childIndexValid = true;
}

uint32_t CatalogTree::childCount(NodeId parent) const {
    if (parent == kNoNode)
        return m_rootCount;
    return parent < m_nodes.size() ? m_nodes[parent].childCount : 0;
}

NodeId CatalogTree::child(NodeId parent, uint32_t row) const {
    if (row >= childCount(parent))
        return kNoNode;
    if (m_preorder && parent != kNoNode && row == 0)
        return parent + 1;
    ensureChildIndex();
    const size_t slot = parent == kNoNode ? m_nodes.size() : parent;
    return m_childIds[m_childStart[slot] + row];
}

NodeId CatalogTree::firstNode() const {
    if (m_nodes.empty())
        return kNoNode;
    return m_preorder ? 0 : child(kNoNode, 0);
}

NodeId CatalogTree::next(NodeId node) const {
    if (node >= m_nodes.size())
        return kNoNode;
    if (m_preorder)
        return node + 1 < m_nodes.size() ? node + 1 : kNoNode;
    if (m_nodes[node].childCount > 0)
        return child(node, 0);
    while (node != kNoNode) {
        const Node& n = m_nodes[node];
        if (n.row + 1 < childCount(n.parent))
            return child(n.parent, n.row + 1);
        node = n.parent;
    }
    return kNoNode;
}

NodeId CatalogTree::previous(NodeId node) const {
    if (m_preorder)
        return node == 0 ? kNoNode : node - 1;
    const Node& n = m_nodes[node];
    if (n.row == 0)
        return n.parent;
    NodeId prev = child(n.parent, n.row - 1);
    while (m_nodes[prev].childCount > 0)
        prev = child(prev, m_nodes[prev].childCount - 1);
    return prev;
}

NodeId CatalogTree::nodeAtIndex(int32_t index) const {
    if (index < 0 || index >= count())
        return kNoNode;
    if (m_preorder)
        return static_cast<NodeId>(index);
    NodeId node;
    if (m_lastIndex >= 0 && index == m_lastIndex)
        node = m_lastNode;
    else if (m_lastIndex >= 0 && index == m_lastIndex + 1)
        node = next(m_lastNode);
    else if (m_lastIndex >= 0 && index == m_lastIndex - 1)
        node = previous(m_lastNode);
    else {
        node = firstNode();
        for (int32_t i = 0; i < index; ++i)
            node = next(node);
    }
    m_lastIndex = index;
    m_lastNode = node;
    return node;
}

void CatalogTree::sortChildren(const std::function<int(NodeId, NodeId)>& compare) {
    UpdateGuard bracket(*this);
    const size_t n = m_nodes.size();
    if (n == 0)
        return;
    ensureChildIndex();
    // Order every sibling group inside the child index.
    auto sortGroup = [&](size_t slot, uint32_t count) {
        NodeId* first = m_childIds.data() + m_childStart[slot];
        std::stable_sort(first, first + count,
                         [&](NodeId a, NodeId b) { return compare(a, b) < 0; });
    };
    sortGroup(n, m_rootCount);
    for (size_t i = 0; i < n; ++i)
        if (m_nodes[i].childCount > 1)
            sortGroup(i, m_nodes[i].childCount);

    // Lay the tree out again in pre-order of the new sibling order, names too,
    // with an explicit stack: (old parent slot, next row, new parent id).
    HugeArray<Node> nodes;
    HugeArray<char> names;
    nodes.reserve(n);
    names.reserve(m_names.size());
    struct Frame {
        size_t slot;
        uint32_t next;
        uint32_t count;
        NodeId newParent;
    };
    std::vector<Frame> stack;
    stack.push_back({n, 0, m_rootCount, kNoNode});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.count) {
            stack.pop_back();
            continue;
        }
        const uint32_t row = top.next++;
        const NodeId oldId = m_childIds[m_childStart[top.slot] + row];
        const Node& old = m_nodes[oldId];
        Node node = old;
        node.parent = top.newParent;
        node.row = row;
        node.nameOff = names.size();
        names.append(m_names.data() + old.nameOff, old.nameLen);
        const NodeId newId = static_cast<NodeId>(nodes.size());
        nodes.push_back(node);
        if (old.childCount > 0)
            stack.push_back({oldId, 0, old.childCount, newId});
    }
    m_nodes.swap(nodes);
    m_names.swap(names);
    m_preorder = true;
    invalidateIndexes();
}

size_t CatalogTree::memoryUsed() const {
    return m_nodes.capacity() * sizeof(Node) + m_names.capacity() +
           m_childStart.capacity() * sizeof(uint32_t) + m_childIds.capacity() * sizeof(NodeId);
}

} // namespace vaultry
