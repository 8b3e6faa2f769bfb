// The tree view of the catalog viewer: a QTreeView that expands many nodes at
// once with one layout at the end, however many they are.
//
// QTreeView lays the rows out again and measures the column for every node it
// expands on its own; expanding a chain of 20,000 ancestors that way took most
// of a minute, and its Asterisk key stored a persistent index for every node
// below the current one, files included.
#pragma once

#include <QTreeView>

namespace vaultry {

class CatalogTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit CatalogTreeView(QWidget* parent = nullptr);

    // Expands every ancestor of the index, so that it shows; the rows are laid
    // out once.
    void expandAncestors(const QModelIndex& index);

    // Expands the index and every node below it that has children, as the
    // Asterisk key does; the rows are laid out once.
    void expandSubtree(const QModelIndex& index);

protected:
    // Asterisk expands the current node's subtree by expandSubtree, then goes on
    // as in QTreeView; every other key goes to QTreeView.
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace vaultry
