#include "core/catalog/CatalogTree.h"

#include "core/Errors.h"
#include "core/io/FileImage.h"
#include "core/settings/Messages.h"
#include "core/text/ByteScan.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <utility>

namespace vaultry {

namespace {

// A name's length in the arena: seven bits a byte, low bits first, the high bit
// set on every byte but the last. Names of a scan take one byte.
inline size_t readNameLength(const unsigned char*& p) {
    // Leaves p on the name's first byte. Bytes AC 02 give 0x2C + (2 << 7) = 44 + 256 = 300.
    size_t length = *p++;
    if (length < 0x80)
        return length;
    length &= 0x7F;
    for (unsigned shift = 7;; shift += 7) {
        const unsigned char byte = *p++;
        length |= size_t(byte & 0x7F) << shift;
        if (byte < 0x80)
            return length;
    }
}

// Both slots are compared even when a caller fills just one, so a slot left at 0 matches empty
// names, whose stored first byte is 0.
inline bool inFirstByteSet(unsigned char byte, const FirstByteSet& set) {
    return set.any || byte == set.first || byte == set.second || (set.high && byte >= 0x80);
}

} // namespace

// The message must hold both placeholders, since replace throws std::out_of_range when find fails.
// The text goes in last, so no search runs over a name that itself contains "%d".
std::string invalidLevelMessage(size_t level, std::string_view text) {
    std::string msg = kInvalidLevel;
    msg.replace(msg.find("%d"), 2, std::to_string(level));
    msg.replace(msg.find("%s"), 2, std::string(text));
    return msg;
}

CatalogTree::CatalogTree() = default;
CatalogTree::~CatalogTree() = default;

// Either hook may be empty; the brackets test it before calling.
void CatalogTree::setBracketHooks(BracketHook suspend, BracketHook resume) {
    m_suspend = std::move(suspend);
    m_resume = std::move(resume);
}

void CatalogTree::beginUpdate() {
    if (m_updateDepth++ == 0 && m_suspend)
        m_suspend();
}

// An end without a matching begin is ignored, so the depth can't go below zero.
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
    m_firstBytes.clear();
    m_names.clear();
    m_image.reset();
    m_lastNameEnd = 0;
    dropAttributes();
    m_parents.clear();
    m_parentsKept = false;
    m_rootIds.clear();
    m_preorder = true;
    m_spine.clear();
    m_spineSize = 0;
    invalidateIndexes();
}

void CatalogTree::swapNodes(CatalogTree& other) {
    UpdateGuard bracket(*this);
    UpdateGuard otherBracket(other);
    using std::swap;
    swap(m_nodes, other.m_nodes);
    swap(m_firstBytes, other.m_firstBytes);
    swap(m_kinds, other.m_kinds);
    swap(m_sizes, other.m_sizes);
    swap(m_times, other.m_times);
    swap(m_hasAttributes, other.m_hasAttributes);
    swap(m_names, other.m_names);
    swap(m_image, other.m_image);
    swap(m_lastNameEnd, other.m_lastNameEnd);
    swap(m_rootIds, other.m_rootIds);
    swap(m_preorder, other.m_preorder);
    swap(m_spine, other.m_spine);
    swap(m_spineSize, other.m_spineSize);
    swap(m_undoSpineSize, other.m_undoSpineSize);
    swap(m_undoSpineEntry, other.m_undoSpineEntry);
    swap(m_undoPreorder, other.m_undoPreorder);
    swap(m_parents, other.m_parents);
    swap(m_parentsKept, other.m_parentsKept);
    swap(m_childStart, other.m_childStart);
    swap(m_childIds, other.m_childIds);
    swap(m_rows, other.m_rows);
    swap(m_childIndexValid, other.m_childIndexValid);
    swap(m_lastIndex, other.m_lastIndex);
    swap(m_lastNode, other.m_lastNode);
}

void CatalogTree::clearAndRelease() {
    clear();
    m_nodes.release();
    m_firstBytes.release();
    m_kinds.release();
    m_sizes.release();
    m_times.release();
    m_names.release();
    m_parents.release();
    m_childStart.release();
    m_childIds.release();
    m_rows.release();
    std::vector<NodeId>().swap(m_spine);
    std::vector<NodeId>().swap(m_rootIds);
}

void CatalogTree::reserve(int32_t nodes) {
    if (nodes <= 0)
        return;
    m_nodes.reserve(size_t(nodes));
    m_firstBytes.reserve(size_t(nodes));
}

uint64_t CatalogTree::appendName(std::string_view text) {
    const uint64_t off = m_names.size();
    // Takes the worst case, ten length bytes plus the text; the resize below gives back the length
    // bytes not used.
    char* at = m_names.extend(text.size() + 10);
    size_t length = text.size();
    while (length >= 0x80) {
        *at++ = static_cast<char>((length & 0x7F) | 0x80);
        length >>= 7;
    }
    *at++ = static_cast<char>(length);
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.empty())
        std::memcpy(at, text.data(), text.size());
    m_names.resize(size_t(at - m_names.data()) + text.size());
    return off;
}

uint64_t CatalogTree::beginName() {
    const uint64_t off = m_names.size();
    (void)m_names.extend(kLengthRoom);
    return off;
}

unsigned char CatalogTree::finishName(uint64_t nameOff) {
    char* at = m_names.data() + nameOff;
    // Whatever was appended to the arena since beginName counts as the name, so nothing else may
    // be appended in between.
    size_t length = m_names.size() - nameOff - kLengthRoom;
    // Fills all ten bytes so that the text needn't move: length 5 becomes 85, eight times 80, then
    // 00. readNameLength accepts the padding because it stops only at a byte below 0x80.
    for (size_t i = 0; i + 1 < kLengthRoom; ++i) {
        at[i] = static_cast<char>((length & 0x7F) | 0x80);
        length >>= 7;
    }
    at[kLengthRoom - 1] = static_cast<char>(length);
    return m_names.size() > nameOff + kLengthRoom ? static_cast<unsigned char>(at[kLengthRoom]) : 0;
}

NodeId CatalogTree::appendNode(NodeId parent, uint32_t level, uint64_t nameOff,
                               unsigned char firstByte) {
    assert(level <= kMaxLevel && nameOff <= kMaxNameOffset);
    const NodeId id = static_cast<NodeId>(m_nodes.size());
    if (m_preorder) {
        // The new node replaces the spine's entry at its level; what stood there
        // and the spine's length are kept, so the append can be taken back.
        m_undoSpineSize = m_spineSize;
        if (level < m_spine.size()) {
            m_undoSpineEntry = m_spine[level];
            m_spine[level] = id;
        } else {
            m_undoSpineEntry = kNoNode;
            m_spine.push_back(id);
        }
        m_spineSize = level + 1;
    }
    if (m_parentsKept)
        m_parents.push_back(parent);
    const Node node = packNode(nameOff, level);
    assert(node.nameOff == nameOff && node.level == level && node.folder == 0);
    m_nodes.push_back(node);
    m_firstBytes.push_back(firstByte);
    if (m_hasAttributes) {
        m_kinds.push_back(uint8_t(EntryKind::File));
        m_sizes.push_back(0);
        m_times.push_back(kNoTime);
    }
    if (level == 0)
        m_rootIds.push_back(id);
    m_undoPreorder = m_preorder;
    return id;
}

NodeId CatalogTree::addNode(NodeId parent, std::string_view text) {
    takeNamesIntoArena();
    const uint32_t level = parent == kNoNode ? 0 : m_nodes[parent].level + 1;
    if (level > kMaxLevel) // deeper than any folder tree or catalog file can be
        throw VaultryError(invalidLevelMessage(level, text));
    const bool wasPreorder = m_preorder;
    // Still in pre-order when the parent is the last node or one of its
    // ancestors, that is, on the spine.
    if (m_preorder && level > 0 && !(level - 1 < m_spineSize && m_spine[level - 1] == parent)) {
        ensureParents();
        m_preorder = false;
    }
    const unsigned char first = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
    const NodeId id = appendNode(parent, level, appendName(text), first);
    m_undoPreorder = wasPreorder;
    return id;
}

void CatalogTree::removeLast() {
    const Node node = m_nodes.back();
    if (node.level == 0)
        m_rootIds.pop_back();
    if (m_image) {
        // The name before now ends before the line of the node that goes.
        if (m_nodes.size() > 1)
            m_lastNameEnd = nameEndBefore(m_image->data(), m_nodes[m_nodes.size() - 2].nameOff,
                                          node.nameOff - node.level);
    } else {
        m_names.resize(node.nameOff);
    }
    m_nodes.pop_back();
    m_firstBytes.pop_back();
    if (m_hasAttributes) {
        m_kinds.pop_back();
        m_sizes.pop_back();
        m_times.pop_back();
    }
    if (m_parentsKept)
        m_parents.pop_back();
    if (m_preorder) {
        if (node.level < m_spine.size())
            m_spine[node.level] = m_undoSpineEntry;
        m_spineSize = m_undoSpineSize;
    }
    // An append that left the pre-order did not touch the spine.
    m_preorder = m_undoPreorder;
    invalidateIndexes();
}

void CatalogTree::notifyAdded(NodeId node) {
    if (m_onAddition && (size_t(node) + 1) % m_hookEvery == 0)
        tellAdded(node);
}

void CatalogTree::tellAdded(NodeId node) {
    try {
        m_onAddition(node);
    } catch (...) {
        removeLast();
        throw;
    }
}

NodeId CatalogTree::addChild(NodeId parent, std::string_view text) {
    UpdateGuard bracket(*this);
    const NodeId id = addNode(parent, text);
    // Comes before the hook, so that a hook asking for rows or children gets an index that
    // includes the new node.
    invalidateIndexes();
    notifyAdded(id);
    return id;
}

uint64_t CatalogTree::nameEndBefore(const char* bytes, uint64_t nameStart, uint64_t nextLineStart) {
    // The byte before the next line ends this one: an LF with a CR in front is one
    // line end (a name never holds a CR), anything else a line end of one byte.
    uint64_t end = nextLineStart - 1;
    if (bytes[end] == '\n' && end > nameStart && bytes[end - 1] == '\r')
        --end;
    return end;
}

std::string_view CatalogTree::imageText(NodeId node) const {
    if (m_image->lost()) // its bytes could not be kept when its file was written to
        return {};
    const char* bytes = m_image->data();
    const uint64_t start = m_nodes[node].nameOff;
    uint64_t end = m_lastNameEnd;
    if (size_t(node) + 1 < m_nodes.size()) {
        // Every line after the first is indented by exactly its node's level.
        const Node& next = m_nodes[node + 1];
        end = nameEndBefore(bytes, start, next.nameOff - next.level);
    } else if (end == kNameEndUnknown) {
        // The name goes on to its line's end or the end of the text.
        end = start;
        while (end < m_image->size() && bytes[end] != '\r' && bytes[end] != '\n' &&
               bytes[end] != '\0')
            ++end;
    }
    if (m_image->lost()) // lost while the end was looked for
        return {};
    return {bytes + start, size_t(end - start)};
}

void CatalogTree::takeNamesIntoArena() {
    if (!m_image)
        return;
    // In node order: a name's end is read from the next node's place in the
    // image, which is changed only after.
    m_names.clear();
    m_names.reserve(size_t(m_lastNameEnd) + m_nodes.size() + 16);
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        const std::string_view name = imageText(NodeId(i));
        m_nodes[i].nameOff = appendName(name);
    }
    m_image.reset();
    m_lastNameEnd = 0;
}

std::string_view CatalogTree::text(NodeId node) const {
    if (m_image)
        return imageText(node);
    const auto* p = reinterpret_cast<const unsigned char*>(m_names.data()) + m_nodes[node].nameOff;
    const size_t length = readNameLength(p);
    return {reinterpret_cast<const char*>(p), length};
}

void CatalogTree::setText(NodeId node, std::string_view text) {
    UpdateGuard bracket(*this);
    takeNamesIntoArena();
    m_nodes[node].nameOff = appendName(text);
    m_firstBytes[node] = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
}

void CatalogTree::ensureParents() const {
    if (m_parentsKept)
        return;
    // Only a tree in pre-order comes here: one that left it keeps its parents.
    assert(m_preorder);
    const size_t n = m_nodes.size();
    m_parents.resize(n);
    // spine[k]: the last node seen at level k; a node's parent is the last one
    // seen a level up (the entries past a node's level are stale from then on).
    std::vector<NodeId> spine;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t level = m_nodes[i].level;
        // Levels 0, 1, 2, 1 give the parents none, 0, 1, 0. In pre-order a level rises by at most
        // one per node, so the entry a level up exists.
        m_parents[i] = level == 0 ? kNoNode : spine[level - 1];
        if (level >= spine.size())
            spine.resize(size_t(level) + 1);
        spine[level] = static_cast<NodeId>(i);
    }
    m_parentsKept = true;
}

NodeId CatalogTree::parent(NodeId node) const {
    if (m_parentsKept)
        return m_parents[node];
    // A top-level node and a first child need no parents derived (the view asks
    // of the top level as soon as it shows a tree).
    const uint32_t level = m_nodes[node].level;
    if (level == 0)
        return kNoNode;
    if (m_preorder && uint32_t(m_nodes[node - 1].level) + 1 == level)
        return node - 1;
    ensureParents();
    return m_parents[node];
}

void CatalogTree::ensureChildIndex() const {
    if (m_childIndexValid)
        return;
    ensureParents();
    const size_t n = m_nodes.size();
    // Slot p holds the children of node p, slot n the top-level nodes. First each
    // node's row is the number of its siblings before it (siblings stand in id
    // order), counted in its slot; then the counts become the slots' starts, and
    // every node is put at its start plus its row.
    m_childStart.resize(n + 2);
    std::fill(m_childStart.data(), m_childStart.data() + n + 2, 0u);
    m_rows.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const NodeId p = m_parents[i];
        m_rows[i] = m_childStart[p == kNoNode ? n : p]++;
    }
    // Example with parents none, 0, 1, 0: the slot counts 2, 1, 0, 0, 1 become the starts 0, 2, 3,
    // 3, 3. With rows 0, 0, 0, 1 the child ids come out as 1, 3, 2, 0.
    uint32_t at = 0;
    for (size_t s = 0; s <= n; ++s) {
        const uint32_t count = m_childStart[s];
        m_childStart[s] = at;
        at += count;
    }
    // The closing entry lets the top-level slot n find its end in slot n + 1 like any other slot.
    m_childStart[n + 1] = at;
    m_childIds.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const NodeId p = m_parents[i];
        m_childIds[m_childStart[p == kNoNode ? n : p] + m_rows[i]] = static_cast<NodeId>(i);
    }
    m_childIndexValid = true;
}

uint32_t CatalogTree::childCount(NodeId parent) const {
    if (parent == kNoNode)
        return uint32_t(m_rootIds.size());
    if (parent >= m_nodes.size())
        return 0;
    ensureChildIndex();
    return m_childStart[parent + 1] - m_childStart[parent];
}

bool CatalogTree::hasChildren(NodeId node) const {
    if (node >= m_nodes.size())
        return false;
    if (m_preorder)
        return size_t(node) + 1 < m_nodes.size() && m_nodes[node + 1].level > m_nodes[node].level;
    return childCount(node) > 0;
}

NodeId CatalogTree::child(NodeId parent, uint32_t row) const {
    if (parent == kNoNode)
        return row < m_rootIds.size() ? m_rootIds[row] : kNoNode;
    if (m_preorder && row == 0)
        return hasChildren(parent) ? parent + 1 : kNoNode;
    if (row >= childCount(parent))
        return kNoNode;
    ensureChildIndex();
    const size_t slot = parent == kNoNode ? m_nodes.size() : parent;
    return m_childIds[m_childStart[slot] + row];
}

uint32_t CatalogTree::row(NodeId node) const {
    if (m_nodes[node].level == 0) // the top-level nodes stand in id order
        return uint32_t(std::lower_bound(m_rootIds.begin(), m_rootIds.end(), node) -
                        m_rootIds.begin());
    ensureChildIndex();
    return m_rows[node];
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
    if (childCount(node) > 0)
        return child(node, 0);
    ensureChildIndex();
    // A leaf's successor is the next sibling of the nearest ancestor-or-self that has one. Past
    // the last top-level node the climb reaches kNoNode and ends the walk.
    while (node != kNoNode) {
        const NodeId up = m_parents[node];
        const uint32_t r = m_rows[node];
        if (r + 1 < childCount(up))
            return child(up, r + 1);
        node = up;
    }
    return kNoNode;
}

NodeId CatalogTree::previous(NodeId node) const {
    if (m_preorder)
        return node == 0 ? kNoNode : node - 1;
    const uint32_t r = row(node);
    if (r == 0)
        return m_parents[node];
    // The predecessor is the last node inside the previous sibling's subtree, so the loop keeps
    // taking last children down to a leaf.
    NodeId prev = child(m_parents[node], r - 1);
    while (childCount(prev) > 0)
        prev = child(prev, childCount(prev) - 1);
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
        // Any other index is walked to from the start, at a cost that grows with the index.
        node = firstNode();
        for (int32_t i = 0; i < index; ++i)
            node = next(node);
    }
    m_lastIndex = index;
    m_lastNode = node;
    return node;
}

int32_t CatalogTree::findFirstByte(int32_t from, int32_t to, const FirstByteSet& set) const {
    from = std::max(from, 0);
    to = std::min(to, count());
    if (from >= to || set.any)
        return std::min(from, to);
    if (!m_preorder) {
        // Ascending indexes let nodeAtIndex step on from its last lookup instead of walking from
        // the start each time.
        for (int32_t i = from; i < to; ++i) {
            if (inFirstByteSet(m_firstBytes[nodeAtIndex(i)], set))
                return i;
        }
        return to;
    }
    const unsigned char* bytes = m_firstBytes.data();
    int32_t i = from;
#ifdef VAULTRY_SSE2
    const __m128i first = _mm_set1_epi8(static_cast<char>(set.first));
    const __m128i second = _mm_set1_epi8(static_cast<char>(set.second));
    const int highMask = set.high ? 0xFFFF : 0;
    // Loads only whole blocks of sixteen inside the range; the plain loop below takes the rest, or
    // everything without SSE2.
    for (; to - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // Bit k stands for node i + k, so the lowest set bit is the first match. The movemask of v
        // itself picks bytes from 0x80 up, and highMask drops them when they aren't wanted.
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, first), _mm_cmpeq_epi8(v, second))) |
            (_mm_movemask_epi8(v) & highMask);
        if (mask)
            return i + __builtin_ctz(unsigned(mask));
    }
#endif
    for (; i < to; ++i) {
        if (inFirstByteSet(bytes[i], set))
            return i;
    }
    return to;
}

void CatalogTree::rebuildSpine() {
    m_spine.clear();
    m_spineSize = 0;
    if (m_nodes.empty())
        return;
    NodeId node = static_cast<NodeId>(m_nodes.size() - 1);
    m_spineSize = m_nodes[node].level + 1;
    m_spine.resize(m_spineSize);
    // Reads the parents directly, so they must already be kept and match the current ids.
    for (; node != kNoNode; node = m_parents[node])
        m_spine[m_nodes[node].level] = node;
}

void CatalogTree::sortChildren(const std::function<int(NodeId, NodeId)>& compare) {
    UpdateGuard bracket(*this);
    const size_t n = m_nodes.size();
    if (n == 0)
        return;
    // The names stay where they are while the nodes move: into the arena first.
    takeNamesIntoArena();
    ensureChildIndex();
    // Order every sibling group inside the child index.
    auto sortGroup = [&](size_t slot) {
        NodeId* first = m_childIds.data() + m_childStart[slot];
        NodeId* last = m_childIds.data() + m_childStart[slot + 1];
        if (last - first > 1)
            std::stable_sort(first, last, [&](NodeId a, NodeId b) { return compare(a, b) < 0; });
    };
    for (size_t slot = 0; slot <= n; ++slot)
        sortGroup(slot);

    // Lay the nodes out again in pre-order of the new sibling order, with an
    // explicit stack: (old parent slot, next position, end, new parent id). The
    // names stay where they are.
    HugeArray<Node> nodes;
    HugeArray<unsigned char> firstBytes;
    HugeArray<NodeId> parents;
    HugeArray<uint8_t> kinds;
    HugeArray<uint64_t> sizes;
    HugeArray<int64_t> times;
    nodes.reserve(n);
    firstBytes.reserve(n);
    parents.reserve(n);
    if (m_hasAttributes) {
        kinds.reserve(n);
        sizes.reserve(n);
        times.reserve(n);
    }
    struct Frame {
        uint32_t next;
        uint32_t end;
        NodeId newParent;
    };
    std::vector<Frame> stack;
    stack.push_back({m_childStart[n], m_childStart[n + 1], kNoNode});
    m_rootIds.clear();
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.end) {
            stack.pop_back();
            continue;
        }
        const NodeId oldId = m_childIds[top.next++];
        const NodeId newId = static_cast<NodeId>(nodes.size());
        nodes.push_back(m_nodes[oldId]);
        firstBytes.push_back(m_firstBytes[oldId]);
        parents.push_back(top.newParent);
        if (top.newParent == kNoNode)
            m_rootIds.push_back(newId);
        if (m_hasAttributes) {
            kinds.push_back(m_kinds[oldId]);
            sizes.push_back(m_sizes[oldId]);
            times.push_back(m_times[oldId]);
        }
        if (m_childStart[oldId + 1] > m_childStart[oldId])
            stack.push_back({m_childStart[oldId], m_childStart[oldId + 1], newId});
    }
    m_nodes.swap(nodes);
    m_firstBytes.swap(firstBytes);
    m_parents.swap(parents);
    if (m_hasAttributes) {
        m_kinds.swap(kinds);
        m_sizes.swap(sizes);
        m_times.swap(times);
    }
    m_parentsKept = true;
    m_preorder = true;
    rebuildSpine();
    invalidateIndexes();
}

EntryAttributes CatalogTree::attributes(NodeId node) const {
    if (!m_hasAttributes || node >= m_nodes.size())
        return {};
    return {EntryKind(m_kinds[node]), m_sizes[node], m_times[node]};
}

void CatalogTree::setAttributes(NodeId node, const EntryAttributes& attributes) {
    if (node >= m_nodes.size())
        return;
    if (!m_hasAttributes) {
        const size_t n = m_nodes.size();
        m_kinds.resize(n);
        m_sizes.resize(n);
        m_times.resize(n);
        std::fill(m_kinds.data(), m_kinds.data() + n, uint8_t(EntryKind::File));
        std::fill(m_sizes.data(), m_sizes.data() + n, uint64_t(0));
        std::fill(m_times.data(), m_times.data() + n, kNoTime);
        m_hasAttributes = true;
    }
    m_kinds[node] = uint8_t(attributes.kind);
    m_sizes[node] = attributes.size;
    m_times[node] = attributes.modified;
}

bool CatalogTree::adoptAttributes(HugeArray<uint8_t>& kinds, HugeArray<uint64_t>& sizes,
                                  HugeArray<int64_t>& times) {
    const size_t n = m_nodes.size();
    if (kinds.size() != n || sizes.size() != n || times.size() != n)
        return false;
    m_kinds.swap(kinds);
    m_sizes.swap(sizes);
    m_times.swap(times);
    m_hasAttributes = true;
    return true;
}

void CatalogTree::dropAttributes() {
    m_kinds.release();
    m_sizes.release();
    m_times.release();
    m_hasAttributes = false;
}

void CatalogTree::sumFolderSizes() {
    if (!m_hasAttributes)
        return;
    // Backwards through the pre-order: every node below a folder comes after it,
    // so when the walk reaches a folder, below[level + 1] holds the sum of its
    // children's subtrees, and the folder's own sum goes to its level.
    std::vector<uint64_t> below;
    const size_t n = m_nodes.size();
    std::vector<NodeId> order;
    if (!m_preorder) {
        order.reserve(n);
        for (NodeId node = firstNode(); node != kNoNode; node = next(node))
            order.push_back(node);
    }
    for (size_t i = n; i-- > 0;) {
        const NodeId node = m_preorder ? NodeId(i) : order[i];
        const size_t level = m_nodes[node].level;
        if (below.size() < level + 2)
            below.resize(level + 2, 0);
        uint64_t total = m_sizes[node];
        if (EntryKind(m_kinds[node]) == EntryKind::Folder) {
            total = below[level + 1];
            m_sizes[node] = total;
        }
        below[level + 1] = 0;
        below[level] += total;
    }
}

size_t CatalogTree::memoryUsed() const {
    return m_nodes.capacity() * sizeof(Node) + m_firstBytes.capacity() + m_names.capacity() +
           (m_image ? size_t(m_image->heldBytes()) : 0) + m_rootIds.capacity() * sizeof(NodeId) +
           m_kinds.capacity() + m_sizes.capacity() * sizeof(uint64_t) +
           m_times.capacity() * sizeof(int64_t) + m_parents.capacity() * sizeof(NodeId) +
           m_childStart.capacity() * sizeof(uint32_t) + m_childIds.capacity() * sizeof(NodeId) +
           m_rows.capacity() * sizeof(uint32_t);
}

} // namespace vaultry
