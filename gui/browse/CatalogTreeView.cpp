#include "gui/browse/CatalogTreeView.h"

#include <QKeyEvent>

#include <vector>

namespace vaultry {

CatalogTreeView::CatalogTreeView(QWidget* parent) : QTreeView(parent) {}

void CatalogTreeView::expandAncestors(const QModelIndex& index) {
    if (!index.isValid() || index.model() != model())
        return;
    std::vector<QModelIndex> ancestors;
    bool allExpanded = true;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
        ancestors.push_back(up);
        allExpanded = allExpanded && isExpanded(up);
    }
    if (allExpanded)
        return; // the rows stand as they are
    // With a layout pending, expand() only notes the node as expanded; the
    // pending layout then lays out the rows once.
    scheduleDelayedItemsLayout();
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        expand(*it);
    executeDelayedItemsLayout();
}

void CatalogTreeView::expandSubtree(const QModelIndex& index) {
    QAbstractItemModel* items = model();
    if (!index.isValid() || index.model() != items)
        return;
    scheduleDelayedItemsLayout();
    // Depth first with an explicit stack: a chain of any depth is fine.
    std::vector<QModelIndex> pending{index};
    while (!pending.empty()) {
        const QModelIndex node = pending.back();
        pending.pop_back();
        if (!items->hasChildren(node))
            continue;
        expand(node);
        const int rows = items->rowCount(node);
        for (int row = rows - 1; row >= 0; --row)
            pending.push_back(items->index(row, 0, node));
    }
    executeDelayedItemsLayout();
}

void CatalogTreeView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Asterisk && itemsExpandable() && currentIndex().isValid()) {
        expandSubtree(currentIndex());
        // What QTreeView does with the key after expanding (the keyboard search),
        // without QTreeView's own expansion of the key.
        QAbstractItemView::keyPressEvent(event); // NOLINT(bugprone-parent-virtual-call)
        return;
    }
    QTreeView::keyPressEvent(event);
}

} // namespace vaultry
