/*
 * Keeps names as bytes behind a Qt list and sorts selection changes by who made them. The mouse
 * and key handlers wrap the base class's handling in a UserInput, whose counter tells the
 * itemSelectionChanged handler that a change belongs to the user. setItemBytes and itemBytes are a
 * pair: the first stores the raw bytes only when the shown text would lose them, the second
 * prefers those bytes over the text.
 */
#include "gui/common/ByteListWidget.h"

#include "gui/common/DisplayText.h"

#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QStyleOptionViewItem>
#include <QToolTip>

#include <algorithm>

namespace vaultry {

// Marks a user input event as running, and raises userSelectionChanged after it
// when the selection changed meanwhile.
class ByteListWidget::UserInput {
public:
    explicit UserInput(ByteListWidget* list) : m_list(list) { ++m_list->m_userInput; }
    ~UserInput() {
        // A counter rather than a flag, because input events can nest: it goes 1, 2, 1, 0 and the
        // signal is raised once, when the outermost ends. The change mark is cleared before
        // emitting, so a new user change made while a slot runs is not lost.
        if (--m_list->m_userInput == 0 && m_list->m_changedByUser) {
            m_list->m_changedByUser = false;
            emit m_list->userSelectionChanged();
        }
    }
    UserInput(const UserInput&) = delete;
    UserInput& operator=(const UserInput&) = delete;

private:
    ByteListWidget* m_list;
};

ByteListWidget::ByteListWidget(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        // With the counter at zero no input event is being handled, so the change is the program's
        // and goes unmarked.
        if (m_userInput > 0)
            m_changedByUser = true;
    });
}

void ByteListWidget::mousePressEvent(QMouseEvent* event) {
    UserInput input(this);
    QListWidget::mousePressEvent(event);
}

void ByteListWidget::mouseMoveEvent(QMouseEvent* event) {
    UserInput input(this);
    QListWidget::mouseMoveEvent(event);
}

void ByteListWidget::mouseReleaseEvent(QMouseEvent* event) {
    UserInput input(this);
    QListWidget::mouseReleaseEvent(event);
}

void ByteListWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    UserInput input(this);
    QListWidget::mouseDoubleClickEvent(event);
}

void ByteListWidget::keyPressEvent(QKeyEvent* event) {
    UserInput input(this);
    QListWidget::keyPressEvent(event);
}

std::string ByteListWidget::bytesAt(int row) const {
    return itemBytes(item(row));
}

std::string ByteListWidget::focusedBytes() const {
    try {
        if (count() == 0)
            return {};
        const QListWidgetItem* focused = currentItem();
        // In a single-selection list the focus can sit on an unselected item: with row 2 focused
        // and row 5 selected, row 5 is the answer. In other modes the focused item counts,
        // selected or not.
        if (selectionMode() == QAbstractItemView::SingleSelection &&
            (focused == nullptr || !focused->isSelected())) {
            const QList<QListWidgetItem*> selected = selectedItems();
            focused = selected.isEmpty() ? nullptr : selected.first();
        }
        return itemBytes(focused);
    } catch (...) {
        return {};
    }
}

// Adds to the selection without clearing it, so rows selected earlier stay selected.
void ByteListWidget::selectRow(int row) {
    const QModelIndex index = model()->index(row, 0);
    selectionModel()->select(index, QItemSelectionModel::Select);
    // NoUpdate moves the focus alone; setCurrentRow would alter the selection as well.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void ByteListWidget::deselectRow(int row) {
    selectionModel()->select(model()->index(row, 0), QItemSelectionModel::Deselect);
}

void ByteListWidget::selectAllRows() {
    if (count() == 0)
        return;
    const QModelIndex last = model()->index(count() - 1, 0);
    // One range for the whole list, so the selection changes in one step and not once per row.
    selectionModel()->select(QItemSelection(model()->index(0, 0), last),
                             QItemSelectionModel::Select);
    selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
}

int ByteListWidget::selectedCount() const {
    return static_cast<int>(selectionModel()->selectedIndexes().size());
}

QString ByteListWidget::toolTipAt(const QPoint& viewportPoint) const {
    const QModelIndex index = indexAt(viewportPoint);
    if (!index.isValid())
        return {};
    // What the item's text needs against the room it has in view: from the
    // item's left edge (scrolled out of view: cut) to its right edge or the
    // viewport's, whichever comes first.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    const int needed = itemDelegate()->sizeHint(option, index).width();
    // QRect::right() is the last pixel inside, hence the + 1: an item from 0 to 199 in a viewport
    // ending at 149 has room for 150 pixels, so text needing 180 counts as cut.
    const int room =
        std::min(option.rect.right(), viewport()->rect().right()) - option.rect.left() + 1;
    // An item's own tooltip (a connected volume's mount point) follows its text.
    QString own = index.data(Qt::ToolTipRole).toString();
    if (option.rect.left() >= 0 && needed <= room)
        return own;
    const QString whole = index.data(Qt::DisplayRole).toString();
    return own.isEmpty() ? whole : whole + '\n' + own;
}

bool ByteListWidget::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QListWidget::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = toolTipAt(help->pos());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), text, viewport(), visualRect(indexAt(help->pos())));
    // Handled here in full, so the base class does not go on to show the item's own tooltip in
    // place of this text.
    return true;
}

std::string itemBytes(const QListWidgetItem* item) {
    if (item == nullptr)
        return {};
    const QVariant bytes = item->data(kNameBytesRole);
    if (bytes.isValid())
        return bytes.toByteArray().toStdString();
    return item->text().toUtf8().toStdString();
}

void setItemBytes(QListWidgetItem* item, const std::string& bytes) {
    const QString text = displayText(bytes);
    if (item->text() != text)
        item->setText(text);
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // The bytes are kept only if the text does not encode back to them: a lone byte FF shows as
    // U+FFFD, which encodes as EF BF BD. Otherwise a role left by an earlier name must be cleared,
    // or itemBytes would still return that name.
    if (text.toUtf8() != raw)
        item->setData(kNameBytesRole, raw);
    else if (item->data(kNameBytesRole).isValid())
        item->setData(kNameBytesRole, QVariant());
}

} // namespace vaultry
