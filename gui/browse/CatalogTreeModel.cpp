#include "gui/browse/CatalogTreeModel.h"

#include "gui/common/AttributeText.h"
#include "gui/common/DisplayText.h"

#include <QApplication>
#include <QStyle>

#include <bit>
#include <cstdint>

namespace vaultry {

namespace {

// Qt hashes a model index from its row, column and internal id, and keeps the
// persistent indexes and the view's expanded nodes in hash tables indexed by the
// hash's low bits. Node numbers in sequence would fill those tables in dense
// runs, and every lookup of an index that is not there would probe along a run:
// expanding a large folder took minutes. An internal id is therefore the node
// number times an odd constant with its halves swapped: the high half of that
// product spreads consecutive numbers, and numbers at any regular stride, over
// the whole table, which the low half alone does not. Swapping back and
// multiplying by the constant's inverse gives the number back.
static_assert(sizeof(quintptr) == sizeof(uint64_t), "internal ids hold 64 bits");
constexpr uint64_t kIdSpread = 0x9E3779B97F4A7C15u;

constexpr uint64_t inverseOf(uint64_t odd) {
    uint64_t inverse = odd; // right in the low 3 bits; each step doubles that
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - odd * inverse;
    return inverse;
}
constexpr uint64_t kIdGather = inverseOf(kIdSpread);
static_assert(kIdSpread * kIdGather == 1, "the ids map back");

quintptr internalIdOf(NodeId node) {
    return static_cast<quintptr>(std::rotr(uint64_t(node) * kIdSpread, 32));
}

// The node of an internal id; an id no node has gives a number past every node.
uint64_t nodeOfId(quintptr id) {
    return std::rotl(uint64_t(id), 32) * kIdGather;
}

} // namespace

CatalogTreeModel::CatalogTreeModel(CatalogTree& tree, QObject* parent)
    : QAbstractItemModel(parent), m_tree(tree) {
    m_tree.setBracketHooks(
        [this] {
            beginResetModel();
            m_suspended = true;
        },
        [this] {
            m_suspended = false;
            endResetModel();
        });
    // A model made while a bracket is open starts suspended and is reset when it closes.
    if (m_tree.updateDepth() > 0)
        m_suspended = true;
}

const CatalogTreeModel::Icons& CatalogTreeModel::icons() const {
    if (!m_icons) {
        // Looking the style's icons up reads the icon theme and decodes images:
        // done when the first node is painted, not while the window starts.
        QStyle* style = QApplication::style();
        m_icons =
            Icons{style->standardIcon(QStyle::SP_DirIcon), style->standardIcon(QStyle::SP_FileIcon),
                  style->standardIcon(QStyle::SP_FileLinkIcon),
                  style->standardIcon(QStyle::SP_DriveHDIcon)};
    }
    return *m_icons;
}

CatalogTreeModel::~CatalogTreeModel() {
    m_tree.setBracketHooks(nullptr, nullptr);
}

bool CatalogTreeModel::parentNode(const QModelIndex& parent, NodeId& node) const {
    if (!parent.isValid()) {
        node = kNoNode;
        return true;
    }
    // Only the name column has children, as Qt's views expect.
    if (parent.model() != this || parent.column() != 0)
        return false;
    const uint64_t id = nodeOfId(parent.internalId());
    if (id >= uint64_t(m_tree.count()))
        return false;
    node = static_cast<NodeId>(id);
    return m_tree.row(node) == static_cast<uint32_t>(parent.row());
}

QModelIndex CatalogTreeModel::index(int row, int column, const QModelIndex& parent) const {
    NodeId p = kNoNode;
    if (m_suspended || row < 0 || column < 0 || column >= ColumnCount || !parentNode(parent, p))
        return {};
    if (static_cast<uint32_t>(row) >= m_tree.childCount(p))
        return {};
    return createIndex(row, column, internalIdOf(m_tree.child(p, static_cast<uint32_t>(row))));
}

QModelIndex CatalogTreeModel::parent(const QModelIndex& child) const {
    const NodeId node = nodeOf(child);
    if (node == kNoNode)
        return {};
    const NodeId p = m_tree.parent(node);
    if (p == kNoNode)
        return {};
    return createIndex(static_cast<int>(m_tree.row(p)), 0, internalIdOf(p));
}

int CatalogTreeModel::rowCount(const QModelIndex& parent) const {
    NodeId p = kNoNode;
    if (m_suspended || !parentNode(parent, p))
        return 0;
    return static_cast<int>(m_tree.childCount(p));
}

int CatalogTreeModel::columnCount(const QModelIndex& parent) const {
    NodeId p = kNoNode;
    return parentNode(parent, p) ? int(ColumnCount) : 0;
}

bool CatalogTreeModel::hasChildren(const QModelIndex& parent) const {
    // Without the tree's child index: a view asks it of every row it shows.
    NodeId p = kNoNode;
    if (m_suspended || !parentNode(parent, p))
        return false;
    return p == kNoNode ? m_tree.count() > 0 : m_tree.hasChildren(p);
}

QVariant CatalogTreeModel::iconOf(NodeId node) const {
    const Icons& icon = icons();
    if (!m_tree.hasAttributes())
        return m_tree.hasChildren(node) ? icon.folder : icon.file;
    switch (m_tree.attributes(node).kind) {
    case EntryKind::Folder:
        return icon.folder;
    case EntryKind::Link:
        return icon.link;
    case EntryKind::Other:
        return icon.other;
    case EntryKind::File:
        break;
    }
    return icon.file;
}

QVariant CatalogTreeModel::data(const QModelIndex& index, int role) const {
    const NodeId node = nodeOf(index);
    if (node == kNoNode)
        return {};
    const int column = index.column();
    if (column == NameColumn) {
        if (role == Qt::DisplayRole)
            return shownName(m_tree.text(node));
        if (role == Qt::DecorationRole)
            return iconOf(node);
        return {};
    }
    if (!m_tree.hasAttributes())
        return {};
    const EntryAttributes a = m_tree.attributes(node);
    // An entry the scan could not look at has neither; a folder's sum stands.
    const bool known = a.modified != kNoTime || a.kind == EntryKind::Folder;
    if (column == SizeColumn) {
        switch (role) {
        case Qt::DisplayRole:
            return known ? readableSize(a.size) : QString();
        case Qt::ToolTipRole:
            return known ? exactSize(a.size) : QString();
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return a.modified == kNoTime ? QString()
                                     : modifiedText(a.modified, role == Qt::ToolTipRole);
    return {};
}

QVariant CatalogTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case SizeColumn:
        return QStringLiteral("Size");
    case ModifiedColumn:
        return QStringLiteral("Modified");
    default:
        return {};
    }
}

Qt::ItemFlags CatalogTreeModel::flags(const QModelIndex& index) const {
    const NodeId node = nodeOf(index);
    if (node == kNoNode)
        return Qt::NoItemFlags;
    // A node without children keeps none until the next reset (the tree changes
    // only inside an update bracket), and saying so spares the view a lookup of
    // it in its expanded set on every layout, and expanding all from storing it.
    if (!m_tree.hasChildren(node))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QModelIndex CatalogTreeModel::indexOf(NodeId node) const {
    if (m_suspended || !m_tree.isValid(node))
        return {};
    return createIndex(static_cast<int>(m_tree.row(node)), 0, internalIdOf(node));
}

NodeId CatalogTreeModel::nodeOf(const QModelIndex& index) const {
    if (m_suspended || !index.isValid() || index.model() != this || index.column() < 0 ||
        index.column() >= ColumnCount)
        return kNoNode;
    const uint64_t id = nodeOfId(index.internalId());
    if (id >= uint64_t(m_tree.count()))
        return kNoNode;
    const auto node = static_cast<NodeId>(id);
    if (m_tree.row(node) != static_cast<uint32_t>(index.row()))
        return kNoNode;
    return node;
}

} // namespace vaultry
