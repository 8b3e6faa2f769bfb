// The tree view's model: a read-only QAbstractItemModel over the one CatalogTree.
#pragma once

#include "core/catalog/CatalogTree.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace vaultry {

// Items are the tree's nodes in three columns: the name (with an icon by kind),
// the size ("13.7 MiB", the exact bytes in its tooltip) and the modification
// time in the user's locale; the last two are empty for a tree without
// attributes. A node's internal id is its number spread over 64 bits (see the
// .cpp), and a name longer than kShownNameBytes shows cut short. The model follows the tree's
// update brackets: when the outermost bracket opens it begins a model reset and answers as an empty
// tree; when it closes, the reset ends and the view reads the new tree. Because long operations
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
    [[nodiscard]] bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index,
                                int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The columns' headers, "Name", "Size", "Modified": a screen reader reads them
    // also where the view hides the header (Qt's default would be the number).
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;

    enum Column { NameColumn = 0, SizeColumn = 1, ModifiedColumn = 2, ColumnCount = 3 };

    // The index of a node (its name column); invalid for kNoNode, a stale id or
    // while a bracket is open.
    [[nodiscard]] QModelIndex indexOf(NodeId node) const;
    // The node of an index of any column; kNoNode for an invalid, foreign or
    // stale index.
    [[nodiscard]] NodeId nodeOf(const QModelIndex& index) const;
    // True while an update bracket of the tree is open (the model looks empty).
    [[nodiscard]] bool isSuspended() const { return m_suspended; }

private:
    // The node of a parent index: kNoNode for the invisible root, else the id;
    // false when the index is foreign or stale.
    [[nodiscard]] bool parentNode(const QModelIndex& parent, NodeId& node) const;

    // What the name column shows before a node's name: a folder for a folder
    // (an empty one too, when the tree knows kinds; else for a node with
    // children), a link, a file.
    [[nodiscard]] QVariant iconOf(NodeId node) const;

    CatalogTree& m_tree; // non-owning; the main window owns the tree
    bool m_suspended = false;
    // Made once, when first asked for: the style's icons are costly to look up
    // for every cell painted.
    struct Icons {
        QIcon folder;
        QIcon file;
        QIcon link;
        QIcon other;
    };
    [[nodiscard]] const Icons& icons() const;
    mutable std::optional<Icons> m_icons;
};

} // namespace vaultry
