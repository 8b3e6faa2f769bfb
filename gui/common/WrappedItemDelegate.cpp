#include "gui/common/WrappedItemDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vaultry {

namespace {

// The text laid out in lines of the width; returns the height of the lines.
qreal layOutLines(QTextLayout& layout, int width) {
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

// The style's margin at either side of an item's text.
int textMargin(const QWidget* widget) {
    const QStyle* style = widget ? widget->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

} // namespace

WrappedItemDelegate::WrappedItemDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view), m_view(view) {}

int WrappedItemDelegate::textWidth(const QStyleOptionViewItem& option) const {
    int width = m_view->viewport()->width() - 2 * textMargin(m_view);
    if (option.features & QStyleOptionViewItem::HasDecoration)
        width -= option.decorationSize.width() + 2 * textMargin(m_view);
    return std::max(1, width);
}

QSize WrappedItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QTextLayout layout(opt.text, opt.font);
    const int textHeight = int(std::ceil(layOutLines(layout, textWidth(opt))));
    // The style's size of the item on one line (the view's word wrap, which makes
    // the list lay its items out again when its width changes, left out here).
    QStyleOptionViewItem oneLineOption = option;
    oneLineOption.features &= ~QStyleOptionViewItem::WrapText;
    const QSize plain = QStyledItemDelegate::sizeHint(oneLineOption, index);
    // One line is as high as the style makes it; every further line adds its own.
    const int oneLine = QFontMetrics(opt.font).height();
    return {m_view->viewport()->width(), plain.height() + std::max(0, textHeight - oneLine)};
}

void WrappedItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The item as the style draws it (background, selection, icon, focus), then
    // its text in lines.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    // The text's room as sizeHint reckons it: right of the icon, within margins.
    const int margin = textMargin(m_view);
    QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    if (opt.features & QStyleOptionViewItem::HasDecoration)
        textRect.setLeft(textRect.left() + opt.decorationSize.width() + 2 * margin);
    QTextLayout layout(text, opt.font);
    const qreal height = layOutLines(layout, textRect.width());
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                            : QPalette::Inactive;
    painter->save();
    painter->setPen(opt.palette.color(
        group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    const qreal top = textRect.top() + std::max<qreal>(0, (textRect.height() - height) / 2);
    layout.draw(painter, QPointF(textRect.left(), top));
    painter->restore();
}

} // namespace vaultry
