// Draws each item of a list whole, however narrow the list: the text wraps at
// the width of the list's viewport, between words where it can and anywhere in a
// word (a long mount point) where it must, so no entry is cut off or needs a
// scroll sideways. An item is as high as its lines.
#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

namespace vaultry {

class WrappedItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // The view whose viewport gives the width; it owns the delegate.
    explicit WrappedItemDelegate(QAbstractItemView* view);

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    // The width the text of an item with that option has in the viewport.
    [[nodiscard]] int textWidth(const QStyleOptionViewItem& option) const;

    QAbstractItemView* m_view; // non-owning; the view owns the delegate
};

} // namespace vaultry
