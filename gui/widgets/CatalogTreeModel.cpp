/*
 * Presents a CatalogTree to Qt views without copying it: an index carries its node id, and rows,
 * parents and texts are read from the tree on demand. Between the tree's two bracket hooks the
 * model is suspended and reports no rows, so views do not read a tree in mid-change. The tree must
 * outlive the model, whose destructor still calls it.
 */
#include "gui/widgets/CatalogTreeModel.h"

#include "gui/DisplayText.h"

namespace vaultry {

CatalogTreeModel::CatalogTreeModel(CatalogTree& tree, QObject* parent)
    : QAbstractItemModel(parent), m_tree(tree) {
    m_tree.setBracketHooks(
        [this] {
            beginResetModel();
            m_suspended = true;
        },
        [this] {
            // The flag drops first because views query the model again from inside endResetModel
            // and would otherwise find no rows.
            m_suspended = false;
            endResetModel();
        });
    // A model made while a bracket is open starts suspended and is reset when it closes.
    if (m_tree.updateDepth() > 0)
        m_suspended = true;
}

CatalogTreeModel::~CatalogTreeModel() {
    // The hooks capture this, so they must not outlast the model.
    m_tree.setBracketHooks(nullptr, nullptr);
}

// Returns false for an unusable index; the top level is a true result with node set to kNoNode.
bool CatalogTreeModel::parentNode(const QModelIndex& parent, NodeId& node) const {
    if (!parent.isValid()) {
        node = kNoNode;
        return true;
    }
    if (parent.model() != this || parent.column() != 0)
        return false;
    node = static_cast<NodeId>(parent.internalId());
    // An index kept from before a change fails here: one made for row 2 is refused once its node
    // sits at row 1.
    return m_tree.isValid(node) && m_tree.row(node) == static_cast<uint32_t>(parent.row());
}

QModelIndex CatalogTreeModel::index(int row, int column, const QModelIndex& parent) const {
    NodeId p = kNoNode;
    if (m_suspended || row < 0 || column != 0 || !parentNode(parent, p))
        return {};
    if (static_cast<uint32_t>(row) >= m_tree.childCount(p))
        return {};
    return createIndex(row, 0, static_cast<quintptr>(m_tree.child(p, static_cast<uint32_t>(row))));
}

QModelIndex CatalogTreeModel::parent(const QModelIndex& child) const {
    const NodeId node = nodeOf(child);
    if (node == kNoNode)
        return {};
    const NodeId p = m_tree.parent(node);
    if (p == kNoNode)
        return {};
    // The row is the parent's place among its own siblings; nodeOf would refuse an index with any
    // other row.
    return createIndex(static_cast<int>(m_tree.row(p)), 0, static_cast<quintptr>(p));
}

int CatalogTreeModel::rowCount(const QModelIndex& parent) const {
    NodeId p = kNoNode;
    if (m_suspended || !parentNode(parent, p))
        return 0;
    return static_cast<int>(m_tree.childCount(p));
}

int CatalogTreeModel::columnCount(const QModelIndex& parent) const {
    NodeId p = kNoNode;
    return parentNode(parent, p) ? 1 : 0;
}

bool CatalogTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant CatalogTreeModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    const NodeId node = nodeOf(index);
    if (node == kNoNode)
        return {};
    return shownName(m_tree.text(node));
}

Qt::ItemFlags CatalogTreeModel::flags(const QModelIndex& index) const {
    if (nodeOf(index) == kNoNode)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QModelIndex CatalogTreeModel::indexOf(NodeId node) const {
    if (m_suspended || !m_tree.isValid(node))
        return {};
    return createIndex(static_cast<int>(m_tree.row(node)), 0, static_cast<quintptr>(node));
}

NodeId CatalogTreeModel::nodeOf(const QModelIndex& index) const {
    if (m_suspended || !index.isValid() || index.model() != this || index.column() != 0)
        return kNoNode;
    const auto node = static_cast<NodeId>(index.internalId());
    if (!m_tree.isValid(node) || m_tree.row(node) != static_cast<uint32_t>(index.row()))
        return kNoNode;
    return node;
}

} // namespace vaultry
