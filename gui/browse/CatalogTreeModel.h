// The tree view's model: a read-only QAbstractItemModel over the one CatalogTree.
#pragma once

#include "core/catalog/CatalogTree.h"

#include <QAbstractItemModel>
#include <QString>

#include <string>
#include <string_view>

namespace vaultry {

// Items are the tree's nodes, one column; a node's internal id is its number
// spread over 64 bits (see the .cpp), and a name longer than kShownNameBytes shows
// cut short. The model follows the tree's update brackets: when the outermost
// bracket opens it begins a model reset and answers as an empty tree; when it
// closes, the reset ends and the view reads the new tree. Because long operations
// handle events inside a bracket, the view may ask about indexes it made before
// the bracket opened: every entry point checks the id against the tree and
// answers "nothing" for a stale one.
class CatalogTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    // Installs the tree's bracket hooks; the tree must outlive the model.
    explicit CatalogTreeModel(CatalogTree& tree, QObject* parent = nullptr);
    // Removes the bracket hooks again.
    ~CatalogTreeModel() override;

    [[nodiscard]] QModelIndex index(int row, int column,
                                    const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // The one column's header, "Name": the view hides it, but a screen reader
    // reads it (Qt's default would be the column's number).
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;
    [[nodiscard]] bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index,
                                int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The index of a node; invalid for kNoNode, a stale id or while a bracket is open.
    [[nodiscard]] QModelIndex indexOf(NodeId node) const;
    // The node of an index; kNoNode for an invalid, foreign or stale index.
    [[nodiscard]] NodeId nodeOf(const QModelIndex& index) const;
    // True while an update bracket of the tree is open (the model looks empty).
    [[nodiscard]] bool isSuspended() const { return m_suspended; }

private:
    // The node of a parent index: kNoNode for the invisible root, else the id;
    // false when the index is foreign or stale.
    [[nodiscard]] bool parentNode(const QModelIndex& parent, NodeId& node) const;

    CatalogTree& m_tree; // non-owning; the main window owns the tree
    bool m_suspended = false;
};

} // namespace vaultry
